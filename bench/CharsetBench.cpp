// Charset conversion as a check meets it, in the four charsets of the
// realistic mailbox (UTF-8, ISO-8859-1, KOI8-R, GB2312): a Subject with an
// encoded word decoded, a small text message in the charset read, and the
// messages of the mailbox read with their header decoded. Each on one
// thread and on four at once (several accounts checked together).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/MailHeader.h"
#include "platform/MailMessage.h"
#include "support/MailboxCorpus.h"

namespace {

struct TCharsetCase {
    const char* name;
    const char* encodedWord;
    const char* charset;
    const char* line;
};
const TCharsetCase kCases[] = {
    {"UTF-8", "=?UTF-8?B?R3LDvMOfZSBhdXMgTcO8bmNoZW4g4pyT?=", "utf-8",
     "Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen \xE2\x9C\x93"},
    {"ISO-8859-1", "=?ISO-8859-1?Q?Gr=FC=DFe_aus_M=FCnchen?=", "iso-8859-1", "Gr\xFC\xDF" "e aus M\xFCnchen"},
    {"KOI8-R", "=?KOI8-R?B?0NLJ18XUIM3J0g==?=", "koi8-r", "\xD0\xD2\xC9\xD7\xC5\xD4 \xCD\xC9\xD2"},
    {"GB2312", "=?GB2312?B?xOO6wyDTyrz+?=", "gb2312", "\xC4\xE3\xBA\xC3 \xD3\xCA\xBC\xFE"},
};

void DecodeWord(benchmark::State& state) {
    const TCharsetCase& c = kCases[state.range(0)];
    const std::string subject = std::string("weekly report ") + c.encodedWord + " " + c.encodedWord;
    for (auto _ : state) benchmark::DoNotOptimize(platform::DecodeHeaderWords(subject));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(c.name);
}

// A message of about 2 KB of text in the charset, sent 8-bit.
std::string TextMessage(const TCharsetCase& c) {
    std::string body;
    while (body.size() < 2048) body += std::string("meeting notes for the team ") + c.line + "\r\n";
    return std::string("From: a@example.org\r\nSubject: notes\r\nMIME-Version: 1.0\r\n") +
           "Content-Type: text/plain; charset=" + c.charset + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + body;
}

void ReadTextMessage(benchmark::State& state) {
    const TCharsetCase& c = kCases[state.range(0)];
    const std::string raw = TextMessage(c);
    for (auto _ : state) {
        platform::TMailMessage m;
        m.Parse(raw);
        benchmark::DoNotOptimize(m.body);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(c.name);
}

// The first messages of the mailbox without their attachments' weight: the
// header and the text parts are what the conversions see.
const std::vector<std::string>& MailboxSample() {
    static const std::vector<std::string> sample = [] {
        std::vector<std::string> messages;
        for (int i = 0; i < 480; ++i) {
            std::string raw = bench::MailboxMessage(i);
            if (raw.size() <= 32 * 1024) messages.push_back(std::move(raw));
        }
        return messages;
    }();
    return sample;
}

void ReadMailbox(benchmark::State& state) {
    const auto& sample = MailboxSample();
    size_t next = static_cast<size_t>(state.thread_index()) * 7 % sample.size();
    for (auto _ : state) {
        platform::TMailMessage m;
        m.Parse(sample[next]);
        benchmark::DoNotOptimize(platform::DecodeHeaderText(m.header.Text()));
        next = next + 1 == sample.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(DecodeWord)->DenseRange(0, 3)->ArgName("charset")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(ReadTextMessage)->DenseRange(0, 3)->ArgName("charset")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(ReadMailbox)->Threads(1)->Threads(4)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
