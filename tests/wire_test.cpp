// docs/wire.md against the library: the hex examples there are parsed from
// the document itself (built into this test), so the two cannot drift.
#include <climits>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/support.h"
#include "wire_doc.h"  // kWireDoc: the text of docs/wire.md

namespace {

using Bytes = std::vector<unsigned char>;

// Every "```hex code=N" block of the document: the code and its bytes.
std::map<int, Bytes> examples_in(const std::string& doc) {
    std::map<int, Bytes> out;
    std::istringstream lines(doc);
    std::string line;
    const std::string opening = "```hex code=";
    while (std::getline(lines, line)) {
        if (line.compare(0, opening.size(), opening) != 0) continue;
        const long code = std::strtol(line.c_str() + opening.size(), nullptr, 10);
        Bytes& bytes = out[static_cast<int>(code)];
        while (std::getline(lines, line) && line.compare(0, 3, "```") != 0) {
            std::istringstream words(line);
            std::string pair;
            while (words >> pair) bytes.push_back(static_cast<unsigned char>(std::stoul(pair, nullptr, 16)));
        }
    }
    return out;
}

std::string hex(const Bytes& b) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
        s += ' ';
    }
    return s;
}

TEST(Wire, DocumentGivesTheFourExamples) {
    const auto examples = examples_in(kWireDoc);
    for (int code : {0, 7, -1, INT_MIN}) {
        SCOPED_TRACE(code);
        ASSERT_EQ(examples.count(code), 1u) << "docs/wire.md has no example for this code";
        EXPECT_EQ(examples.at(code).size(), 44u);
    }
}

TEST(Wire, ExamplesAreWhatTheLibrarySendsAndReads) {
    const auto examples = examples_in(kWireDoc);
    ASSERT_FALSE(examples.empty());
    for (const auto& [code, want] : examples) {
        SCOPED_TRACE(code);
        orbtest::RawPeerPair p;
        ASSERT_NE(p.client, nullptr);

        // The library's bytes, as a raw peer receives them.
        EXPECT_EQ(OrbNetSendRetCode(p.client, code), 40);
        Bytes got(want.size());
        ASSERT_TRUE(p.peer.recv_all(got.data(), got.size()));
        EXPECT_EQ(hex(got), hex(want));
        EXPECT_EQ(orbtest::platform::wait_readable(p.peer.sock, 100), orbtest::platform::Ready::timed_out)
            << "nothing after the message";

        // The document's bytes, as the library reads them.
        ASSERT_TRUE(p.peer.send_all(want.data(), want.size()));
        EXPECT_EQ(OrbNetRecvRetCode(p.client), code);
    }
}

}  // namespace
