/*
 * Builds the CLI11 validators for numeric options and the range texts they show. Each validator
 * checks the spelling first, then converts the text and checks for overflow or range. It returns
 * an empty string to accept the value and a refusal naming the range otherwise; the value itself
 * is left unchanged.
 */
#include "tools/common/number_options.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

std::string rangeText(const std::string& low, const std::string& high) {
    return low + " to " + high;
}

std::string refusal(const std::string& value, const std::string& range) {
    return "'" + value + "' is not a number from " + range;
}

// Decimal notation only: strtod alone would also take hexadecimal, "nan" and "inf".
bool decimalText(const std::string& text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    return !text.empty();
}

bool allDigits(const std::string& text, size_t from) {
    if (from >= text.size()) return false;
    for (size_t i = from; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

} // namespace

std::string humanNumber(double value) {
    char text[64];
    // A value too long for the buffer leaves ptr at its end; those 64 characters then lose to the
    // compact form below.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    std::string fixed(text, result.ptr);
    const auto shortest = std::to_chars(text, text + sizeof text, value);
    std::string compact(text, shortest.ptr);
    // The fixed form unless it is longer than the shortest one (tiny or huge values).
    return fixed.size() <= compact.size() ? fixed : compact;
}

CLI::Validator numberRange(double low, double high) {
    const std::string range = rangeText(humanNumber(low), humanNumber(high));
    return CLI::Validator(
        [low, high, range](std::string& value) -> std::string {
            char* end = nullptr;
            errno = 0;
            const double number = std::strtod(value.c_str(), &end);
            // The character check alone would let "1-2" through; strtod stops after the 1, so the
            // end check refuses it.
            const bool whole = decimalText(value) && end == value.c_str() + value.size();
            // "1e999" is spelled correctly but overflows to infinity, which isfinite catches.
            if (!whole || !std::isfinite(number) || number < low || number > high)
                return refusal(value, range);
            return {};
        },
        range);
}

CLI::Validator wholeNumberRange(int64_t low, int64_t high) {
    const std::string range = rangeText(std::to_string(low), std::to_string(high));
    return CLI::Validator(
        [low, high, range](std::string& value) -> std::string {
            // A sign on its own leaves no digits after it, and allDigits refuses that.
            const size_t digitsFrom = !value.empty() && (value[0] == '-' || value[0] == '+') ? 1 : 0;
            if (!allDigits(value, digitsFrom)) return refusal(value, range);
            errno = 0;
            const long long number = std::strtoll(value.c_str(), nullptr, 10);
            // strtoll saturates on overflow, so without the ERANGE check a huge value would pass
            // where high is the largest int64_t. It does not clear errno on success, hence the
            // reset before it.
            if (errno == ERANGE || number < low || number > high) return refusal(value, range);
            return {};
        },
        range);
}

CLI::Validator unsigned64Number() {
    const std::string range = rangeText("0", "18446744073709551615");
    return CLI::Validator(
        [range](std::string& value) -> std::string {
            // Signs are refused before the conversion because strtoull would accept "-1" and wrap
            // it to 18446744073709551615.
            if (!allDigits(value, 0)) return refusal(value, range);
            errno = 0;
            (void)std::strtoull(value.c_str(), nullptr, 10);
            if (errno == ERANGE) return refusal(value, range);
            return {};
        },
        range);
}
