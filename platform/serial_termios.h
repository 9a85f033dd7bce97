// SPDX-License-Identifier: MIT
// The terminal settings a serial line runs with, as a pure function so that
// framing can be checked without a real UART (pseudo-terminals keep 8N1).
#pragma once

#include <termios.h>

#include "platform/line.h"

namespace tangloom {

/// Raw input and output, receiver on, HUPCL cleared so that closing never
/// hangs the modem up, CRTSCTS as asked; speed and framing (data bits,
/// parity, one stop bit) only when a speed is given.
void SerialTermios(termios& t, const LineSettings& settings);

}  // namespace tangloom
