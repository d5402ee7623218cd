#pragma once

// The value of one hexadecimal digit (either letter case), or -1 when c is none: for the
// escapes that names and locations carry (\xNN, %NN) and the hex of an exchange file.
constexpr int hexDigitValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
