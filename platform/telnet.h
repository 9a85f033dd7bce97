// SPDX-License-Identifier: MIT
// The telnet protocol on a caller's channel (RFC 854), with option
// negotiation by the Q method of RFC 1143. A pure codec: received bytes in,
// the caller's data and the answers to send out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tangloom {

class TelnetCodec {
 public:
  static constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                           kSe = 240;
  static constexpr uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3;

  /// The door's offers, made once when the line first opens: WILL ECHO and
  /// WILL SUPPRESS-GO-AHEAD. Empty afterwards.
  std::string Start();

  /// Takes bytes from the caller, in pieces of any size: the data goes to
  /// `data` with every command removed (CR NUL and CR LF become CR, IAC IAC
  /// becomes 255); answers to the caller's negotiation go to `replies`.
  void Receive(std::string_view bytes, std::string& data, std::string& replies);

  /// Data for the caller with byte 255 doubled.
  static std::string Escape(std::string_view bytes);

  /// Whether an option is in effect on the door's side (WILL) or the caller's
  /// (DO).
  bool LocalEnabled(uint8_t option) const { return us_[option] == kYes; }
  bool RemoteEnabled(uint8_t option) const { return him_[option] == kYes; }

 private:
  enum OptionState : uint8_t { kNo, kYes, kWantYes };
  enum class State : uint8_t { kData, kCr, kIac, kOption, kSub, kSubIac };

  void Command(uint8_t command);
  void Negotiate(uint8_t verb, uint8_t option, std::string& replies);
  static bool WeAgree(uint8_t verb, uint8_t option);

  std::array<OptionState, 256> us_{};
  std::array<OptionState, 256> him_{};
  State state_ = State::kData;
  uint8_t verb_ = 0;
  bool started_ = false;
};

}  // namespace tangloom
