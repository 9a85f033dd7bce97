#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Counts what spoils a set of word lists for a caller.

    count_words.py [--goal] [--american FILE] [--british FILE] LIST_OR_DIR...

Reads records "WORD","CATEGORY" from each list file (a directory stands for
its WORD*.TXT) and prints, for the lists together:

  phrases            entries of more than one word
  anagram clashes    words with another arrangement of their letters that is
                     a lower-case word of wamerican or wbritish or a word of
                     the lists (the game accepts only the drawn word)
  plurals            words that are the plural of a word of either list
  inflected pairs    words that are a listed word with -ing or -ed
  vague categories   words under a category no caller can picture
  spelling variants  words not spelt so in both wamerican and wbritish, and
                     pairs of listed words that are one word spelt two ways
  proper nouns       words the Debian lists hold only with a capital

With --goal the exit status is 1 when any of the first six is not 0 (proper
nouns are allowed in the categories made of them).
"""

import argparse
import glob
import os
import re
import sys

VAGUE = {
    "ABSTRACTION", "ACTIVITY", "AMOUNT", "ARTIFACT", "ATTRIBUTE", "COMMUNICATION",
    "CONDITION", "CRIME", "DEVICE", "DISEASE", "EMOTION", "ENTITY", "EVENT", "FEELING",
    "FIELD OF STUDY", "GROUP", "LITERATURE", "MATTER", "MOTIVE", "MUSIC", "NATURE",
    "NUMBER", "OBJECT", "PERSON", "PHENOMENON", "PLACE", "POSSESSION", "PROCESS",
    "QUALITY", "QUANTITY", "RELATION", "RELIGION", "SHAPE", "SOUND", "STATE",
    "SUBSTANCE", "THING", "THOUGHT", "TIME", "UNIT OF MEASURE",
}

# British and American spellings of one word that both lists may hold.
VARIANT_PAIRS = [
    ("draught", "draft"), ("plough", "plow"), ("grey", "gray"), ("tyre", "tire"),
    ("kerb", "curb"), ("cheque", "check"), ("gaol", "jail"), ("pyjamas", "pajamas"),
    ("mould", "mold"), ("moustache", "mustache"), ("sceptic", "skeptic"),
    ("programme", "program"), ("jewellery", "jewelry"), ("doughnut", "donut"),
    ("whisky", "whiskey"), ("axe", "ax"), ("cosy", "cozy"), ("catalogue", "catalog"),
    ("storey", "story"), ("aluminium", "aluminum"), ("sulphur", "sulfur"),
]
# Regular ways the two spell a word: (British, American) endings or infixes.
VARIANT_RULES = [
    (r"our$", "or"), (r"tre$", "ter"), (r"bre$", "ber"), (r"isation$", "ization"),
    (r"yse$", "yze"), (r"ogue$", "og"), (r"ae", "e"), (r"oe", "e"), (r"ence$", "ense"),
    (r"ll", "l"),
]

IRREGULAR_PLURALS = {"children", "teeth", "feet", "mice", "geese", "oxen", "lice"}


def read_dictionary(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return {line.strip() for line in f if line.strip()}


def read_lists(paths):
    entries = []
    for path in paths:
        files = sorted(glob.glob(os.path.join(path, "WORD*.TXT"))) if os.path.isdir(path) else [path]
        for name in files:
            with open(name, encoding="cp437", newline="") as f:
                for number, line in enumerate(f, 1):
                    m = re.fullmatch(r'"([^"]*)","([^"]*)"\r?\n?', line)
                    if not m:
                        sys.exit(f"{name}:{number}: not a record \"WORD\",\"CATEGORY\"")
                    entries.append((m.group(1), m.group(2)))
    return entries


def is_plural(w, known):
    if w in IRREGULAR_PLURALS:
        return True

    def ok(stem):
        return len(stem) >= 2 and stem in known

    if len(w) > 3 and w.endswith("men") and ok(w[:-3] + "man"):
        return True
    if not w.endswith("s") or len(w) < 2 or w.endswith(("ss", "us", "is")):
        return False
    if len(w) > 3 and w.endswith("ies") and ok(w[:-3] + "y"):
        return True
    if len(w) > 2 and w.endswith("es"):
        stem = w[:-2]
        if stem.endswith(("s", "x", "z", "ch", "sh")) and ok(stem):
            return True
    return ok(w[:-1])


def inflection_bases(w):
    """The words w could be the -ing or -ed form of."""
    bases = set()
    for ending in ("ing", "ed"):
        if w.endswith(ending) and len(w) > len(ending):
            stem = w[: -len(ending)]
            bases.update({stem, stem + "e"})
            if len(stem) >= 2 and stem[-1] == stem[-2]:
                bases.add(stem[:-1])
    return bases


def spelt_alike(word, american, british):
    """Each word of the entry in both lists, in lower case or capitalised."""
    return all(any(f in american and f in british for f in (part, part.capitalize()))
               for part in word.lower().split())


def variants(w):
    out = {b for a, b in VARIANT_PAIRS if a == w} | {a for a, b in VARIANT_PAIRS if b == w}
    for british, american in VARIANT_RULES:
        out.add(re.sub(british, american, w))
        if not american.startswith("e"):
            out.add(re.sub(american + ("$" if british.endswith("$") else ""),
                           british.rstrip("$"), w))
    out.discard(w)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--goal", action="store_true", help="fail unless the goals are met")
    parser.add_argument("--american", default="/usr/share/dict/american-english")
    parser.add_argument("--british", default="/usr/share/dict/british-english")
    parser.add_argument("--show", action="store_true", help="list the words counted")
    parser.add_argument("lists", nargs="+")
    args = parser.parse_args()

    american = read_dictionary(args.american)
    british = read_dictionary(args.british)
    known = american | british
    known_lower = {w for w in known if w.islower() and w.isalpha() and w.isascii()}
    by_letters = {}
    for w in known_lower:
        by_letters.setdefault("".join(sorted(w)), set()).add(w)

    entries = read_lists(args.lists)
    words = [w for w, _ in entries]
    lower_words = {w.lower() for w in words}
    list_letters = {}
    for w in lower_words:
        list_letters.setdefault("".join(sorted(w.replace(" ", ""))), set()).add(w)

    found = {name: [] for name in ("phrases", "anagram clashes", "plurals", "inflected pairs",
                                   "vague categories", "spelling variants", "proper nouns")}
    for word, category in entries:
        w = word.lower()
        if " " in w:
            found["phrases"].append(word)
        key = "".join(sorted(w.replace(" ", "")))
        others = (by_letters.get(key, set()) | list_letters.get(key, set())) - {w}
        if others:
            found["anagram clashes"].append(f"{word} ({', '.join(sorted(others))})")
        if " " not in w and is_plural(w, known_lower):
            found["plurals"].append(word)
        bases = sorted(b for b in inflection_bases(w) if b in lower_words and b != w)
        if bases:
            found["inflected pairs"].append(f"{word} ({', '.join(bases)})")
        if category in VAGUE:
            found["vague categories"].append(f"{word} ({category})")
        if not spelt_alike(word, american, british):
            found["spelling variants"].append(word)
        else:
            pair = sorted(v for v in variants(w) if v in lower_words)
            if pair:
                found["spelling variants"].append(f"{word} ({', '.join(pair)})")
        if w not in american and w not in british and w.capitalize() in known:
            found["proper nouns"].append(word)

    categories = {}
    for _, category in entries:
        categories[category] = categories.get(category, 0) + 1
    print(f"words: {len(entries)} ({len(set(words))} different) in {len(categories)} categories")
    print(f"categories of 40 or more words: {sum(1 for n in categories.values() if n >= 40)}")
    for name, items in found.items():
        print(f"{name}: {len(items)}")
        if args.show and items:
            print("  " + "\n  ".join(sorted(items)))
    if args.goal:
        failed = [name for name, items in found.items() if items and name != "proper nouns"]
        if failed:
            print("goal not met: " + ", ".join(failed), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
