// Parse and write throughput on three generated documents: the local settings (13 elements), a
// recording search result of 10 000 items, and a 5 MB document with attributes, entities and
// clear sections. Each is measured for this library, pugixml and tinyxml2 in the same run; the
// run ends with the ratios of their times (below 1 means this library is faster); run with
// --benchmark_repetitions=N to base them on medians.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "xml/xml_node.h"

namespace {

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

std::string searchResultDocument() {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CMSearchResult version=\"1.0\">\n"
        "<searchID>C4C1C8B5-5E30-0001-2B3D-1A401DC01B60</searchID>\n<responseStatus>true"
        "</responseStatus>\n<responseStatusStrg>OK</responseStatusStrg>\n<numOfMatches>10000"
        "</numOfMatches>\n<matchList>\n";
    char item[1024];
    for (int i = 0; i < 10000; ++i) {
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

const std::string& documentText(int which) {
    static const std::string documents[] = {settingsDocument(), searchResultDocument(),
                                            largeDocument()};
    return documents[which];
}

const char* const kDocumentNames[] = {"settings", "search", "large"};

void parseOurs(benchmark::State& state) {
    const std::string& text = documentText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        XMLNode tree = XMLNode::parseString(text.c_str());
        benchmark::DoNotOptimize(tree.elementCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parsePugixml(benchmark::State& state) {
    const std::string& text = documentText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document document;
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
    XMLNode tree = XMLNode::parseString(documentText(static_cast<int>(state.range(0))).c_str());
    std::int32_t length = 0;
    for (auto _ : state) {
        char* text = tree.toXmlString(XMLLayout::unformatted, &length);
        benchmark::DoNotOptimize(text);
        std::free(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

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
        StringWriter writer;
        document.save(writer, "", pugi::format_raw);
        length = writer.text.size();
        benchmark::DoNotOptimize(writer.text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

void writeTinyxml2(benchmark::State& state) {
    const std::string& source = documentText(static_cast<int>(state.range(0)));
    tinyxml2::XMLDocument document;
    document.Parse(source.data(), source.size());
    std::size_t length = 0;
    for (auto _ : state) {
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
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 &&
                run.repetitions <= 1) {
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        std::printf("\nTime ratios, this library / peer (below 1: this library is faster)\n");
        std::printf("%-10s %-6s %12s %12s\n", "document", "op", "/ tinyxml2", "/ pugixml");
        for (int d = 0; d < 3; ++d) {
            for (const char* op : {"parse", "write"}) {
                std::string suffix = "/" + std::to_string(d);
                auto time = [&](const char* library) {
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
        benchmark::RegisterBenchmark(entry.name, entry.function)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
