#pragma once

#include <string>
#include <vector>

namespace lv2check
{
// One port as lv2info lists it.
struct ListedPort
{
    int index = -1;
    std::string symbol;
    bool isAudio = false, isControl = false, isAtom = false;
    bool isInput = false, isOutput = false;
    bool reportsLatency = false;
};

// The ports in lv2info's listing, in the order it prints them.
std::vector<ListedPort> portsListedBy (const std::string& lv2infoOutput);

// The index lv2info names after "Has latency: yes, reported by port", or -1.
int latencyPortListedBy (const std::string& lv2infoOutput);
} // namespace lv2check
