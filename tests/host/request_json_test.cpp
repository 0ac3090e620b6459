// The host's copy and print of request values: the same text as the library's own print, at the
// deepest depth a request may have, and without recursion: a value far deeper than any request
// is copied and printed on a thread whose stack holds only a few dozen recursive levels.
#include "request_line.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

namespace {

using OrderedJson = nlohmann::ordered_json;

std::string nested(int depth, const std::string& inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Runs work on a thread with a stack of the given size.
void onSmallStack(std::size_t stackBytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(RequestJson, CopyAndPrintGiveTheLibrarysTextForEveryKindOfValue) {
    const std::string cases[] = {
        "null", "true", "-12", "18446744073709551615", "1.5", "\"t\\u00e9xt \\\"q\\\" \\n\"", "[]", "{}",
        "{\"b\":1,\"a\":[1,{\"c\":null,\"\":\"\"}],\"z\":{}}",
        // The deepest value a request may hold: the request object and 63 levels in its "id".
        "{\"id\":" + nested(61, "{\"k\":[1,2]}") + "}",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        OrderedJson value;
        std::string error;
        ASSERT_TRUE(ParseRequestLine(text, value, error)) << error;
        const OrderedJson copy = CopyJson(value);
        EXPECT_EQ(copy, value);
        EXPECT_EQ(PrintJson(value), value.dump());
        EXPECT_EQ(PrintJson(copy), value.dump());
    }
    // Texts that are not UTF-8 are printed with the replacement character, as answers are.
    const OrderedJson bad = {{"k\xff", "v\xfe"}};
    EXPECT_EQ(PrintJson(bad), bad.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

TEST(RequestJson, TheIdOfARequestIsCopiedWhateverItHolds) {
    OrderedJson request;
    std::string error;
    ASSERT_TRUE(ParseRequestLine("{\"op\":\"pump\",\"id\":" + nested(63) + "}", request, error)) << error;
    EXPECT_EQ(PrintJson(RequestId(request)), nested(63));
    EXPECT_TRUE(RequestId(OrderedJson{{"op", "pump"}}).is_null());
    EXPECT_TRUE(RequestId(OrderedJson::array({1, 2})).is_null());
}

TEST(RequestJson, ValuesFarDeeperThanTheStackAreCopiedAndPrinted) {
    // Built by the library's parser, which keeps its levels on the heap.
    const int depth = 100000;
    const OrderedJson deep = OrderedJson::parse(nested(depth, "7"));
    std::string printed;
    bool same = false;
    // 64 KiB: the library's recursive copy or print would overflow it within a few hundred levels.
    onSmallStack(64 * 1024, [&] {
        const OrderedJson copy = CopyJson(deep);
        printed = PrintJson(copy);
        same = PrintJson(deep) == printed;
    });
    EXPECT_EQ(printed, nested(depth, "7"));
    EXPECT_TRUE(same);
}

}  // namespace
