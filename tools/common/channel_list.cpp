/*
 * Turns a comma-separated channel list into a bit mask, walking it item by item and stopping at
 * the first item that does not parse.
 */
#include "tools/common/channel_list.h"

#include <cstdlib>

namespace {

bool channelNumber(const std::string& text, int& number) {
    // The two-character limit keeps atoi far from overflow; it also refuses "007".
    if (text.empty() || text.size() > 2) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    number = std::atoi(text.c_str());
    return number >= 1 && number <= MaxListedChannel;
}

} // namespace

bool parseChannelList(const std::string& list, uint32_t& channels, std::string& errorText) {
    channels = 0;
    size_t from = 0;
    // The <= gives an empty list or a trailing comma one last empty item, which is then refused.
    while (from <= list.size()) {
        size_t comma = list.find(',', from);
        if (comma == std::string::npos) comma = list.size();
        const std::string item = list.substr(from, comma - from);
        const size_t dash = item.find('-');
        int first = 0, last = 0;
        const bool valid = dash == std::string::npos
                               ? channelNumber(item, first) && channelNumber(item, last)
                               : channelNumber(item.substr(0, dash), first) &&
                                     channelNumber(item.substr(dash + 1), last) && first <= last;
        if (!valid) {
            errorText = "'" + item + "' in '" + list + "' is not a channel 1 to 32 or a range like 1-4";
            return false;
        }
        // "1-4,7" sets bits 0 to 3 and then bit 6, giving 0x4F; overlapping items merge.
        for (int c = first; c <= last; ++c) channels |= uint32_t{1} << (c - 1);
        from = comma + 1;
    }
    return true;
}
