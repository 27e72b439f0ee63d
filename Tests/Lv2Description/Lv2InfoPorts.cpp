/*
 * Splits lv2info's listing into one text block per "Port N:" heading and reads each block's symbol
 * and port classes by plain substring search. All headings are found first; each block then runs
 * from its heading to the next one. The latency function scans the whole text separately.
 */
#include "Lv2InfoPorts.h"

#include <regex>

namespace lv2check
{
std::vector<ListedPort> portsListedBy (const std::string& text)
{
    // The heading must sit on its own line after a tab, so "Port 3:" elsewhere in the text is not
    // taken as a heading.
    static const std::regex portHeading (R"(\n\tPort (\d+):\n)");
    static const std::regex symbol (R"(Symbol:\s+(\S+))");

    std::vector<ListedPort> ports;
    std::vector<std::pair<size_t, int>> starts;

    for (auto it = std::sregex_iterator (text.begin(), text.end(), portHeading); it != std::sregex_iterator(); ++it)
        starts.emplace_back ((size_t) it->position(), std::stoi ((*it)[1]));

    for (size_t i = 0; i < starts.size(); ++i)
    {
        // The last block runs to the end of the text, so anything printed after the final port
        // also counts toward it.
        const auto end = i + 1 < starts.size() ? starts[i + 1].first : text.size();
        const auto block = text.substr (starts[i].first, end - starts[i].first);
        const auto has = [&] (const char* what) { return block.find (what) != std::string::npos; };

        ListedPort port;
        port.index = starts[i].second;
        std::smatch m;
        if (std::regex_search (block, m, symbol))
            port.symbol = m[1];
        // A flag is set whenever its URI appears anywhere in the block, so a block naming both
        // input and output sets both.
        port.isAudio = has ("lv2core#AudioPort");
        port.isControl = has ("lv2core#ControlPort");
        port.isAtom = has ("atom#AtomPort");
        port.isInput = has ("lv2core#InputPort");
        port.isOutput = has ("lv2core#OutputPort");
        port.reportsLatency = has ("lv2core#reportsLatency");
        ports.push_back (port);
    }

    return ports;
}

int latencyPortListedBy (const std::string& text)
{
    static const std::regex latency (R"(Has latency:\s+yes, reported by port (\d+))");
    std::smatch m;
    // Gives -1 when no such line appears, for example "Has latency: no".
    return std::regex_search (text, m, latency) ? std::stoi (m[1]) : -1;
}
} // namespace lv2check
