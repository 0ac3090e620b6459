// Parse and write times on three generated documents: the local settings (13 elements), a
// recording search result of 10 000 items, and a 5 MB document with attributes, entities and
// clear sections, for this library, pugixml and tinyxml2 in the same run.
//
// xml_bench [rounds] (default 9): interleaved rounds. In each round every document and operation is
// timed for the three libraries one right after the other, in an order that turns from round to
// round, by the thread's CPU time (time spent waiting for a core on a loaded machine is not
// counted); each round gives one ratio per peer, and the table shows the median over the rounds and
// its spread (lowest and highest round). The allocator is warmed first: large blocks stay in the
// heap instead of being mapped and unmapped for each document, and one round runs uncounted.
// With --benchmark_* options the same operations run as Google Benchmark benchmarks instead.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <tinyxml2.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "xml/xml_node.h"

namespace {

// Builds a flat document in which each name becomes one child element. The index i chooses the
// kind of value, so the order of names matters: 0 to 4 get their own index as a number, 5 to 11 a
// path ending in the element's name, and 12 a plain "1".
std::string settingsDocument() {
    const char* names[] = {"ProtocolType", "StreamType", "PackgeSize", "PlayWndType",
                           "BuffNumberType", "RecordPath", "CapturePath", "PlaybackFilePath",
                           "PlaybackPicPath", "DownloadPath", "SnapScenePicPath",
                           "SnapViewPicPath", "IVSMode"};
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><LocalConfigInfo>";
    int i = 0;
    for (const char* name : names) {
        std::string value = i < 5 ? std::to_string(i) : "/home/user/Parvex/Web/" + std::string(name);
        if (i == 12) value = "1";
        text += "<" + std::string(name) + ">" + value + "</" + name + ">";
        ++i;
    }
    return text + "</LocalConfigInfo>";
}

// The fixed header states 10000 matches, so it has to change together with the loop bound below.
// Each item holds one address with three "&amp;" references, and the line breaks between tags give
// the parsers whitespace to deal with as well.
std::string searchResultDocument() {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CMSearchResult version=\"1.0\">\n"
        "<searchID>C4C1C8B5-5E30-0001-2B3D-1A401DC01B60</searchID>\n<responseStatus>true"
        "</responseStatus>\n<responseStatusStrg>OK</responseStatusStrg>\n<numOfMatches>10000"
        "</numOfMatches>\n<matchList>\n";
    // An item that outgrew this buffer would be cut by snprintf and lose its closing tags, so keep
    // the size ahead of the template.
    char item[1024];
    for (int i = 0; i < 10000; ++i) {
        // Times advance one minute per item and wrap after a day: item 1500 gives 1500 / 60 = 25,
        // so hour 1, minute 0, the same as item 60. The name and size fields contain i and keep
        // the items distinct.
        int hour = (i / 60) % 24;
        int minute = i % 60;
        std::snprintf(item, sizeof item,
                      "<searchMatchItem>\n<sourceID>{0000000000-0000-0000-0000-000000000000}"
                      "</sourceID>\n<trackID>101</trackID>\n<timeSpan>\n<startTime>2014-02-17T"
                      "%02d:%02d:00Z</startTime>\n<endTime>2014-02-17T%02d:%02d:59Z</endTime>\n"
                      "</timeSpan>\n<mediaSegmentDescriptor>\n<contentType>video</contentType>\n"
                      "<codecType>H.264-BP</codecType>\n<playbackURI>rtsp://192.168.1.64/"
                      "Streaming/tracks/101?starttime=20140217T%02d%02d00Z&amp;endtime="
                      "20140217T%02d%02d59Z&amp;name=ch01_%08d&amp;size=%d</playbackURI>\n"
                      "</mediaSegmentDescriptor>\n<metadataMatches>\n<metadataDescriptor>"
                      "recordType.meta.std-cgi.com/%s</metadataDescriptor>\n</metadataMatches>\n"
                      "</searchMatchItem>\n",
                      hour, minute, hour, minute, hour, minute, hour, minute, i, 1000000 + i,
                      i % 3 == 0 ? "timing" : (i % 3 == 1 ? "motion" : "manual"));
        text += item;
    }
    return text + "</matchList>\n</CMSearchResult>\n";
}

std::string largeDocument() {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<archive generator=\"bench\">\n";
    char record[1024];
    // The size is tested before a record is added, so the text ends at the first record that
    // reaches 5 * 1024 * 1024 = 5242880 bytes, plus the closing tag. The number of records follows
    // from that and is fixed nowhere.
    for (int i = 0; text.size() < 5 * 1024 * 1024; ++i) {
        std::snprintf(record, sizeof record,
                      "  <record id=\"%d\" name=\"item &amp; %d\" kind='t%d' flags=\"a b c\">\n"
                      "    <value unit=\"ms\" scale=\"1.5\">%d &lt; %d</value>\n"
                      "    <note><![CDATA[raw <data> & more %d]]></note>\n"
                      "    <!-- record %d -->\n"
                      "    <desc>Some text with &quot;quotes&quot;, &apos;apostrophes&apos; and "
                      "&#x41;&#66; numbers %d</desc>\n"
                      "    <empty/>\n"
                      "  </record>\n",
                      i, i, i % 7, i, i + 1, i, i, i);
        text += record;
    }
    return text + "</archive>\n";
}

// All three documents are built together on the first call and live until the program exits, which
// is why callers may keep references to them. The index must be 0, 1 or 2; it is not checked.
const std::string& documentText(int which) {
    static const std::string documents[] = {settingsDocument(), searchResultDocument(),
                                            largeDocument()};
    return documents[which];
}

// Same order as the array in documentText, since one index selects both the text and its name.
const char* const kDocumentNames[] = {"settings", "search", "large"};

// The benchmark argument is the document index. Fetching the text before the loop keeps document
// generation out of the measured time, while the tree goes out of scope in every pass, so its
// release is measured with the parse.
void parseOurs(benchmark::State& state) {
    const std::string& text = documentText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        XMLNode tree = XMLNode::parseString(text.c_str());
        // Using a value from the tree keeps the compiler from dropping the parse as unused work.
        benchmark::DoNotOptimize(tree.elementCount());
    }
    // Parse throughput counts input bytes, so the three parse benchmarks relate to the same number
    // for a given document.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parsePugixml(benchmark::State& state) {
    const std::string& text = documentText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document document;
        // load_buffer works on a private copy, so the shared text survives for the next pass. The
        // in-place variant would write into it.
        pugi::xml_parse_result result = document.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(result.status);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parseTinyxml2(benchmark::State& state) {
    const std::string& text = documentText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tinyxml2::XMLDocument document;
        benchmark::DoNotOptimize(document.Parse(text.data(), text.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void writeOurs(benchmark::State& state) {
    // The tree is parsed once, outside the loop, so only serialising is measured.
    XMLNode tree = XMLNode::parseString(documentText(static_cast<int>(state.range(0))).c_str());
    std::int32_t length = 0;
    for (auto _ : state) {
        char* text = tree.toXmlString(XMLLayout::unformatted, &length);
        benchmark::DoNotOptimize(text);
        // The caller owns the returned buffer and must release it with free; the release is part
        // of each measured pass.
        std::free(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

// Collects the output of pugixml in memory. The library may deliver a document in several pieces,
// so write has to append and not assign.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

void writePugixml(benchmark::State& state) {
    const std::string& source = documentText(static_cast<int>(state.range(0)));
    pugi::xml_document document;
    document.load_buffer(source.data(), source.size());
    std::size_t length = 0;
    for (auto _ : state) {
        // A fresh writer for each pass makes the growth of the string part of the measurement, and
        // keeps one pass from appending to the output of the last.
        StringWriter writer;
        document.save(writer, "", pugi::format_raw);
        length = writer.text.size();
        benchmark::DoNotOptimize(writer.text.data());
    }
    // Write throughput counts the bytes this library produced, not the source size, so the byte
    // rates of the write benchmarks rest on each library's own output length.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

void writeTinyxml2(benchmark::State& state) {
    const std::string& source = documentText(static_cast<int>(state.range(0)));
    tinyxml2::XMLDocument document;
    document.Parse(source.data(), source.size());
    std::size_t length = 0;
    for (auto _ : state) {
        // A null file makes the printer write to memory, and true selects compact output, the
        // counterpart of format_raw and unformatted in the other two.
        tinyxml2::XMLPrinter printer(nullptr, true);
        document.Print(&printer);
        length = static_cast<std::size_t>(printer.CStrSize());
        benchmark::DoNotOptimize(printer.CStr());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

// Passes everything to the console and keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median is kept, otherwise the single run.
        for (const Run& run : runs) {
            // Single runs are taken only without repetitions; otherwise the median aggregate below
            // supplies the value. Both use run_name, which carries no aggregate suffix, so
            // printRatios finds either under the same key. The stored time is wall-clock time,
            // unlike the CPU time of the interleaved rounds.
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 &&
                run.repetitions <= 1) {
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
        // The base class still has to do the printing; without this call the runs would not appear
        // on the console.
        ConsoleReporter::ReportRuns(runs);
    }

    // Meaningful only after the benchmarks have run, because it reads what ReportRuns stored.
    void printRatios() const {
        std::printf("\nTime ratios, this library / peer (below 1: this library is faster)\n");
        std::printf("%-10s %-6s %12s %12s\n", "document", "op", "/ tinyxml2", "/ pugixml");
        for (int d = 0; d < 3; ++d) {
            for (const char* op : {"parse", "write"}) {
                std::string suffix = "/" + std::to_string(d);
                auto time = [&](const char* library) {
                    // Keys have the form "parse_ours/0": operation, library, document index. They
                    // must match the names registered in main. A missing entry yields 0, and the
                    // test below then skips the row, for instance when a filter left out one of
                    // the libraries.
                    auto found = times_.find(std::string(op) + "_" + library + suffix);
                    return found != times_.end() ? found->second : 0.0;
                };
                double ours = time("ours");
                double tiny = time("tinyxml2");
                double pugi = time("pugixml");
                if (ours > 0 && tiny > 0 && pugi > 0) {
                    std::printf("%-10s %-6s %12.2f %12.2f\n", kDocumentNames[d], op, ours / tiny,
                                ours / pugi);
                }
            }
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

// ---- Interleaved rounds --------------------------------------------------------------------

double threadCpuNs() {
    // Counts only the calling thread, so work a library did on another thread would not show up.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// CPU nanoseconds of one operation: repeated until it has taken at least 20 ms.
double timeOne(const std::function<void()>& operation) {
    std::size_t count = 0;
    const double start = threadCpuNs();
    double elapsed = 0;
    // The body runs at least once, so count is never zero in the division. An operation of 3 ms
    // runs seven times (21 ms) and yields the average; one longer than 20 ms runs once. The clock
    // is read after each pass, and that small cost is part of the result.
    do {
        operation();
        ++count;
        elapsed = threadCpuNs() - start;
    } while (elapsed < 20e6);
    return elapsed / double(count);
}

// One operation on one document for the three libraries: ours, tinyxml2, pugixml.
struct Case {
    std::string name;
    // The position is the library number throughout runRounds, both in times and in the peers 1
    // and 2 given to ratios. Reordering the entries would put results under the wrong headings.
    std::function<void()> run[3];
};

// Produces a parse and a write case for each document. The parse operations hold a reference to
// the text, which is valid because documentText keeps it in static storage.
std::vector<Case> makeCases() {
    std::vector<Case> cases;
    for (int d = 0; d < 3; ++d) {
        const std::string& text = documentText(d);
        cases.push_back({std::string(kDocumentNames[d]) + " parse",
                         {[&text] {
                              XMLNode tree = XMLNode::parseString(text.c_str());
                              benchmark::DoNotOptimize(tree.elementCount());
                          },
                          [&text] {
                              tinyxml2::XMLDocument document;
                              benchmark::DoNotOptimize(document.Parse(text.data(), text.size()));
                          },
                          [&text] {
                              pugi::xml_document document;
                              benchmark::DoNotOptimize(document.load_buffer(text.data(), text.size()).status);
                          }}});
        // The write cases need trees that outlive this function. Shared pointers captured by value
        // provide that, and they also make the lambdas copyable, as std::function requires,
        // although the tinyxml2 and pugixml documents cannot be copied.
        auto ours = std::make_shared<XMLNode>(XMLNode::parseString(text.c_str()));
        auto tiny = std::make_shared<tinyxml2::XMLDocument>();
        tiny->Parse(text.data(), text.size());
        auto pugi = std::make_shared<pugi::xml_document>();
        pugi->load_buffer(text.data(), text.size());
        cases.push_back({std::string(kDocumentNames[d]) + " write",
                         {[ours] {
                              std::int32_t length = 0;
                              char* written = ours->toXmlString(XMLLayout::unformatted, &length);
                              benchmark::DoNotOptimize(written);
                              std::free(written);
                          },
                          [tiny] {
                              tinyxml2::XMLPrinter printer(nullptr, true);
                              tiny->Print(&printer);
                              benchmark::DoNotOptimize(printer.CStr());
                          },
                          [pugi] {
                              StringWriter writer;
                              pugi->save(writer, "", pugi::format_raw);
                              benchmark::DoNotOptimize(writer.text.data());
                          }}});
    }
    return cases;
}

struct Spread {
    double median, low, high;
};

// Takes a copy because it sorts, leaving the caller's round order intact. The list must not be
// empty. For an even count the median is the upper of the two middle values: 1, 2, 3, 4 gives 3.
Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

int runRounds(int rounds) {
    // Large blocks from the heap, kept after they are freed: no mapping and page faults for each
    // document, which would otherwise swing with what the other libraries left behind.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    // Free memory at the top of the heap goes back to the system only beyond this amount.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    // Built after the allocator settings, so they already apply to the trees that the write cases
    // keep.
    std::vector<Case> cases = makeCases();
    // times[case][library][round], CPU nanoseconds an operation.
    std::vector<std::vector<std::vector<double>>> times(cases.size(), std::vector<std::vector<double>>(3));
    for (int round = -1; round < rounds; ++round) {  // round -1 warms up and is not counted
        for (std::size_t c = 0; c < cases.size(); ++c) {
            for (int k = 0; k < 3; ++k) {
                // The start moves by one each round: 0 1 2, then 1 2 0, then 2 0 1, so over nine
                // rounds each library takes each position three times. The max keeps the warm-up
                // round from producing index -1.
                const int library = (k + std::max(round, 0)) % 3;
                const double ns = timeOne(cases[c].run[library]);
                // Appending in round order puts the same round at the same index for all three
                // libraries, which ratios depends on.
                if (round >= 0) times[c][std::size_t(library)].push_back(ns);
            }
        }
    }
    std::printf("XML library against tinyxml2 and pugixml: %d interleaved rounds, CPU time of this thread\n", rounds);
    std::printf("%-15s %11s %11s %11s   %-24s %-24s\n", "document, op", "ours us", "tinyxml2 us", "pugixml us",
                "ours / tinyxml2", "ours / pugixml");
    std::printf("%-15s %11s %11s %11s   %-24s %-24s\n", "", "(median)", "(median)", "(median)",
                "median (lowest-highest)", "median (lowest-highest)");
    for (std::size_t c = 0; c < cases.size(); ++c) {
        Spread t[3];
        for (int library = 0; library < 3; ++library) t[library] = spreadOf(times[c][std::size_t(library)]);
        // Divides round by round before taking the median, so a slowdown lasting a whole round
        // largely cancels out. With ours 10, 12, 11 and a peer 20, 20, 22 the ratios are 0.5, 0.6,
        // 0.5, printed as "0.50 (0.50-0.60)". The result can differ from the quotient of the two
        // median columns.
        auto ratios = [&](int peer) {
            std::vector<double> r;
            for (int round = 0; round < rounds; ++round)
                r.push_back(times[c][0][std::size_t(round)] / times[c][std::size_t(peer)][std::size_t(round)]);
            Spread s = spreadOf(r);
            char text[64];
            std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", s.median, s.low, s.high);
            return std::string(text);
        };
        std::printf("%-15s %11.1f %11.1f %11.1f   %-24s %-24s\n", cases[c].name.c_str(), t[0].median / 1e3,
                    t[1].median / 1e3, t[2].median / 1e3, ratios(1).c_str(), ratios(2).c_str());
    }
    return 0;
}

int main(int argc, char** argv) {
    struct Entry {
        const char* name;
        void (*function)(benchmark::State&);
    };
    const Entry entries[] = {
        {"parse_ours", parseOurs},   {"parse_pugixml", parsePugixml}, {"parse_tinyxml2", parseTinyxml2},
        {"write_ours", writeOurs},   {"write_pugixml", writePugixml}, {"write_tinyxml2", writeTinyxml2},
    };
    for (const Entry& entry : entries) {
        // DenseRange passes the document indexes 0, 1 and 2, and the library appends each to the
        // name, as in "write_ours/2". A fourth document would need this range and the loops over
        // three documents extended.
        benchmark::RegisterBenchmark(entry.name, entry.function)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
    }
    // One argument with this prefix anywhere on the command line selects Google Benchmark, and a
    // round count is then not read.
    bool googleBenchmark = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark", 11) == 0) googleBenchmark = true;
    if (!googleBenchmark) {
        // At least three rounds are run. Text that is not a number becomes 0 through atoi and so
        // also gives three.
        const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
        return runRounds(rounds);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Has to finish before printRatios, since the reporter gathers its times during this call.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
