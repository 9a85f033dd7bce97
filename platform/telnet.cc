// SPDX-License-Identifier: MIT
#include "platform/telnet.h"

namespace tangloom {

namespace {

void Send(std::string& replies, uint8_t verb, uint8_t option) {
  replies += static_cast<char>(TelnetCodec::kIac);
  replies += static_cast<char>(verb);
  replies += static_cast<char>(option);
}

}  // namespace

std::string TelnetCodec::Start() {
  std::string offers;
  if (started_) return offers;
  started_ = true;
  for (uint8_t option : {kEcho, kSuppressGoAhead}) {
    if (us_[option] == kNo) {
      us_[option] = kWantYes;
      Send(offers, kWill, option);
    }
  }
  return offers;
}

std::string TelnetCodec::Escape(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    out += c;
    if (static_cast<uint8_t>(c) == kIac) out += c;
  }
  return out;
}

void TelnetCodec::Receive(std::string_view bytes, std::string& data, std::string& replies) {
  for (char ch : bytes) {
    auto b = static_cast<uint8_t>(ch);
    switch (state_) {
      case State::kCr:
        state_ = State::kData;
        if (b == 0 || b == '\n') break;  // CR NUL and CR LF end a line as CR
        [[fallthrough]];
      case State::kData:
        if (b == kIac) {
          state_ = State::kIac;
        } else {
          data += ch;
          if (b == '\r') state_ = State::kCr;
        }
        break;
      case State::kIac:
        if (b == kIac) {
          data += ch;
          state_ = State::kData;
        } else {
          Command(b);
        }
        break;
      case State::kOption:
        state_ = State::kData;
        Negotiate(verb_, b, replies);
        break;
      case State::kSub:
        if (b == kIac) state_ = State::kSubIac;
        break;
      case State::kSubIac:
        if (b == kSe) {
          state_ = State::kData;
        } else if (b == kIac) {
          state_ = State::kSub;  // a doubled 255 inside the subnegotiation
        } else {
          // An unterminated subnegotiation: the command ends it.
          Command(b);
        }
        break;
    }
  }
}

void TelnetCodec::Command(uint8_t command) {
  if (command >= kWill && command <= kDont) {
    verb_ = command;
    state_ = State::kOption;
  } else if (command == kSb) {
    state_ = State::kSub;
  } else {
    // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA, a stray SE and undefined codes:
    // nothing for the door.
    state_ = State::kData;
  }
}

bool TelnetCodec::WeAgree(uint8_t verb, uint8_t option) {
  if (verb == kDo) return option == kEcho || option == kSuppressGoAhead || option == kBinary;
  return option == kBinary;  // the caller's WILL
}

// RFC 1143 section 7. The door only ever asks to enable, and only at the
// start, so no request is queued behind another and WANTNO never arises.
void TelnetCodec::Negotiate(uint8_t verb, uint8_t option, std::string& replies) {
  bool enable = verb == kWill || verb == kDo;
  bool ourSide = verb == kDo || verb == kDont;
  OptionState& state = ourSide ? us_[option] : him_[option];
  uint8_t yes = ourSide ? kWill : kDo;
  uint8_t no = ourSide ? kWont : kDont;
  if (enable) {
    switch (state) {
      case kNo:
        if (WeAgree(verb, option)) {
          state = kYes;
          Send(replies, yes, option);
        } else {
          Send(replies, no, option);
        }
        break;
      case kYes:
        break;
      case kWantYes:
        state = kYes;
        break;
    }
  } else {
    switch (state) {
      case kNo:
        break;
      case kYes:
        state = kNo;
        Send(replies, no, option);
        break;
      case kWantYes:  // our offer refused
        state = kNo;
        break;
    }
  }
}

}  // namespace tangloom
