#include "platform/net/HttpError.h"
#include "platform/net/HttpResponse.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpResponse, HeaderLookupIgnoresCaseAndJoinsRepeats) {
    net::HttpResponse response;
    response.headers = {{"Content-Type", "application/json"}, {"Set-Cookie", "a=1"}, {"set-cookie", "b=2"}};
    const struct { const char* name; std::optional<std::string> value; } cases[] = {
        {"content-type", "application/json"},
        {"CONTENT-TYPE", "application/json"},
        {"Set-Cookie", "a=1, b=2"},
        {"Content-Length", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(response.header(c.name), c.value) << c.name;
}

TEST(HttpError, MadeErrorsCarryTheDomainAndStableCodes) {
    const auto error = net::HttpError::make(net::HttpErrorCode::TimedOut);
    EXPECT_EQ(error.domain, net::kHttpErrorDomain);
    EXPECT_EQ(error.code, -1001);
    EXPECT_FALSE(error.description.empty());
    EXPECT_TRUE(error.is(net::HttpErrorCode::TimedOut));
    EXPECT_FALSE(error.is(net::HttpErrorCode::Cancelled));
    EXPECT_FALSE((net::HttpError{"OtherDomain", -1001, ""}.is(net::HttpErrorCode::TimedOut)));
}

}  // namespace
