// The dial screen: call-log merging and local rows, row texts and headers, the
// bottom bar and the pad toggle, the dial key with its marking, deletes, adding the
// typed number to the contacts, and a relay call from the pad against the
// in-process sandbox, reported and replaced by the gateway's entry.

#include "shell/RoutingFixture.h"

#include "AddressBookSeed.h"

#include "core/PreferencesMgr.h"
#include "core/UserLoginDataManager.h"
#include "core/SXAddressBookManager.h"
#include "core/SXPersonInfoEntity.h"
#include "core/XHGatewayRequest.h"
#include "core/XHInfoManager.h"
#include "platform/device/AddressBook.h"
#include "platform/device/Telephony.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ContactEditor.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "sandbox/SandboxFixture.h"
#include "sandbox/SubNumberGateway.h"
#include "shell/UIViewControllerPregress.h"
#include "subnumber/ComponentCall.h"
#include "subnumber/SearchCoreManager.h"
#include "subnumber/SubNumberServices.h"
#include "subnumber/XHCallDetailViewController.h"
#include "subnumber/XHContactManager.h"
#include "subnumber/XHContactSaveFlow.h"
#include "subnumber/XHContactsDetailViewController.h"
#include "subnumber/XHDialViewController.h"
#include "support/LoopbackServer.h"
#include "support/ScriptedWebView.h"
#include "web/IndexViewController.h"
#include "web/WebServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using kvn::XHDialViewController;

// Builds one call-log entry in the gateway's shape, with every field a string and the duration
// fixed at "10". An empty id stands for an entry without an identifier, which the screen can only
// tell apart by its whole content.
fnd::Json dialEntry(const char* id, const char* flag, const char* amdn, const char* bmdn, const char* start) {
    return fnd::Json{{"calllogId", id}, {"flag", flag}, {"amdn", amdn}, {"bmdn", bmdn}, {"start_time", start},
                     {"duration", "10"}};
}

// Serialises a reply to the raw bytes that callLogsReplied takes, so tests can also hand it bodies
// that are not batches at all.
fnd::Bytes dialReply(const fnd::Json& reply) {
    const auto text = fnd::writeJson(reply);
    return fnd::Bytes(text.begin(), text.end());
}

// Wraps a list in a reply with the code and data layout the screen accepts. The requestTime key is
// left out entirely when none is given, so the screen's handling of a missing time can be checked.
// The list is passed through unchecked.
fnd::Bytes dialBatch(std::optional<std::string> requestTime, fnd::Json list) {
    fnd::Json data = fnd::Json::object();
    if (requestTime) data["requestTime"] = *requestTime;
    data["calllogList"] = std::move(list);
    return dialReply(fnd::Json{{"respCode", "000000"}, {"respMsg", "成功"}, {"data", data}});
}

// Each test starts from reset singletons, no visible sheets, and the sandbox member signed in. The
// gateway base points at a port nothing serves until startSandbox replaces it. Helpers read the
// dial screen's single-section table by row and view tag.
class DialScreenTest : public kvntest::RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        setSetting("SystemVersion", "10.3");
        // No gateway unless a test starts the sandbox: fetches fail and change nothing.
        setSetting("GatewayBase", "http://127.0.0.1:9");
        // Singletons are reset on both ends of a test, so information, address-book and telephony
        // state cannot carry over between tests.
        kvn::XHInfoManager::sharemanager().reset();
        kvn::SXAddressBookManager::manager().reset();
        device::Telephony::shared().reset();
        // TheAddButtonOffersTheTypedNumberToTheContacts counts the visible sheets and expects
        // exactly one, so none may be left from an earlier test.
        ui::ActionSheet::removeAllVisibleSheets();
        kvn::installSubNumberServices();
        ui::Application::shared().setSchemeOpenable("tel", true);
        // Signs in as the sandbox member, whose token and six-entry log the sandbox tests expect.
        kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":")" + sandboxtest::kMember + R"("})");
        kvn::EBF::setlogin_type("1");
    }
    void TearDown() override {
        // Pending work is drained first, while the screen and the sandbox still exist. The screen
        // and the mode are then released, the navigation is settled, and only after that is the
        // server dropped.
        drain();
        ui::ActionSheet::removeAllVisibleSheets();
        ui::AlertView::removeAllVisibleAlerts();
        dial.reset();
        mode.reset();
        if (auto nav = rootNav()) nav->popToRootViewController(false);
        settle();
        server.reset();
        // Other suites' sub-number shells keep the stand-in dial screen.
        ui::ClassRegistry::shared().unregisterClass(XHDialViewController::kClassName);
        device::Telephony::shared().reset();
        kvn::XHInfoManager::sharemanager().reset();
        kvn::SXAddressBookManager::manager().reset();
        RoutingFixture::TearDown();
    }

    // Starts the sandbox from the shared settings and records only its gateway request lines. It
    // repoints GatewayBase at the sandbox and obtains the member's token before any screen is
    // opened. The token callback is awaited on the virtual clock for at most 30 units and must
    // report success.
    void startSandbox() {
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared());
        ASSERT_TRUE(options);
        server = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        // The log callback may run off the test thread, so it takes the same mutex that
        // gatewayCalls reads under.
        server->setRequestLog([this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            if (line.find("/shotnum-api/") != std::string::npos) gatewayLines_.push_back(line);
        });
        // start() yields a value that converts to false on success.
        ASSERT_FALSE(server->start());
        setSetting("GatewayBase", server->url());
        std::optional<bool> stored;
        kvn::ComponentCall::sharedComponent().requestTokenWithBlock([&](bool ok) { stored = ok; });
        ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return stored.has_value(); }, 30));
        ASSERT_EQ(stored, true);
    }
    // Another subscriber signs in on the web login page over the live login, with no
    // logout: the page's "setCustInfo" replaces the login record.
    void signInOnLoginPage(const std::string& number) {
        // Installs the scripted web view and the web services, and lists the server's origin among
        // the bridge origins. It pushes the login page and calls its setCustInfo handler with a
        // login record for the given number, expecting exactly one reply. It then pops the page
        // and uninstalls the scripted view.
        kvntest::ScriptedWebView::install();
        kvn::installWebServices();
        setSetting("WebBridgeOrigins", fnd::Json::array({kServerBase}));
        auto page = kvn::IndexViewController::create();
        page->urlHome = std::string(kServerBase) + "/app/xq/html/login.html";
        rootNav()->pushViewController(page, false);
        settle();
        auto& web = static_cast<kvntest::ScriptedWebView&>(*page->indexWebView());
        // The number is pasted into the JSON text as it is, which holds for the digit-only numbers
        // used here.
        const auto id = web.callHandler("setCustInfo", fnd::Json(R"({"LOGIN_NBR":")" + number + R"("})"));
        settle();
        EXPECT_EQ(web.replies(id).size(), 1u);
        rootNav()->popViewController(false);
        settle();
        kvntest::ScriptedWebView::uninstall();
    }
    // The subscriber the gateway issued the token of the last body of a method for.
    std::optional<std::string> tokenOwner(const std::string& method) {
        const auto body = server->gateway().lastBody(method);
        // A missing or unparsable body, or one without a token field, yields nullopt rather than
        // an owner.
        const auto json = body ? fnd::parseJson(*body) : std::nullopt;
        if (!json || !json->contains("token")) return std::nullopt;
        return server->gateway().tokenNumber((*json)["token"].get<std::string>());
    }
    // Gateway requests of a method seen so far, each with its reply code.
    std::vector<std::string> gatewayCalls(const std::string& method) {
        std::lock_guard lock(logMutex_);
        std::vector<std::string> out;
        for (const auto& line : gatewayLines_) {
            if (line.find("methodName=" + method) == std::string::npos && line.find("." + method) == std::string::npos)
                continue;
            const auto at = line.find("respCode=");
            out.push_back(at == std::string::npos ? "-" : line.substr(at + 9, 7));
        }
        return out;
    }

    // The sub-number mode pushed on the shell, on its dial tab.
    void openDial() {
        // Pushes the sub-number root on the navigation and takes its dial view. The cast fails if
        // the registry hands back any other class. The view is laid out before frames are read,
        // and the drain lets the opening fetch finish.
        mode = kvn::TSVRootViewController::create(kvn::RootTypeSubNumber, 0);
        rootNav()->pushViewController(mode, false);
        settle();
        dial = std::dynamic_pointer_cast<XHDialViewController>(mode->dialView());
        ASSERT_TRUE(dial);
        ASSERT_TRUE(dial->isViewLoaded());
        dial->view()->layoutIfNeeded();
        drain();
    }
    // Loops because settling can queue new pending work; for example, a delete is sent on the turn
    // after the tap. Each wait is bounded to 30 virtual units. A failed ASSERT returns only from
    // drain, not from the calling test.
    void drain() {
        do {
            ASSERT_TRUE(kvntest::VirtualClock::runUntil([] { return fnd::PendingWork::outstanding() == 0; }, 30));
            settle();
        } while (fnd::PendingWork::outstanding() != 0);
    }
    // Maps each character to a pad tag: '*' and '#' to their own tags, and a digit to its offset
    // from the zero tag, so '7' gives kZeroTag + 7. Every pad key carrying that tag is clicked.
    void type(const std::string& keys) {
        auto pad = dial->pad();
        for (const char key : keys) {
            const int tag = key == '*' ? kvn::XSPCallKeyboardView::kStarTag
                            : key == '#' ? kvn::XSPCallKeyboardView::kHashTag
                                         : kvn::XSPCallKeyboardView::kZeroTag + (key - '0');
            for (const auto& button : pad->keys())
                if (button->tag() == tag) pad->numberButtonClick(*button);
        }
    }
    // Returns the stored contact's identifier, which isXHContact and deleteXHContact take.
    static std::string addContact(const std::string& family, const std::string& given,
                                  const std::vector<std::string>& numbers) {
        return kvntest::storeAddressBookContact(family, given, numbers);
    }
    // The table is laid out first so it has a cell for the row. Only section 0 is read.
    std::shared_ptr<ui::TableViewCell> cell(int row) {
        auto table = dial->callTable();
        table->layoutIfNeeded();
        return table->cellForRowAtIndexPath({0, row});
    }
    template <class T>
    std::shared_ptr<T> partOf(int row, int tag) {
        auto c = cell(row);
        // Gives null when there is no cell or the tagged view is not a T. nameAt turns that into
        // "(none)", which stays distinct from an empty name "".
        return c ? std::dynamic_pointer_cast<T>(c->contentView()->viewWithTag(tag)) : nullptr;
    }
    std::string nameAt(int row) {
        auto label = partOf<ui::Label>(row, XHDialViewController::kNameTag);
        return label ? label->text() : "(none)";
    }
    // The header's text, or "" when the table has none.
    std::string header() const {
        return dial->callTable()->tableHeaderView() ? dial->headerLabel()->text() : std::string();
    }
    // Entries without a calllogId read as "?", while entries whose id is empty read as "".
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& entry : dial->callLogs()) out.push_back(entry.value("calllogId", std::string("?")));
        return out;
    }
    // Counts the bar as shown only when it exists, is not hidden, and sits directly on the window
    // rather than inside the screen's view.
    bool barShown() const {
        const auto& bar = dial->bottomBar();
        return bar && !bar->isHidden() && bar->superview() == window;
    }
    // True when the search engine holds a spelling for the id. Tests use it to see which entry ids
    // the engine was fed with.
    static bool engineKnows(std::int64_t id) {
        std::string spelling;
        kvn::SearchCoreManager::NumberList positions;
        return kvn::SearchCoreManager::share().GetPinYin(id, spelling, positions);
    }

    // Stays null unless startSandbox ran. The mode and dial fields are set by openDial and
    // released in TearDown.
    std::unique_ptr<sandbox::SandboxServer> server;
    std::shared_ptr<kvn::TSVRootViewController> mode;
    std::shared_ptr<XHDialViewController> dial;

private:
    std::mutex logMutex_;
    std::vector<std::string> gatewayLines_;
};

TEST_F(DialScreenTest, BatchesGoAboveTheRowsAndLocalRowsLastUntilTheNextReply) {
    openDial();
    // With the gateway base on the unserved port, the opening fetch fails.
    EXPECT_TRUE(dial->callLogs().empty()) << "a transport failure changes nothing";
    EXPECT_EQ(header(), "暂无小号通话记录");
    EXPECT_EQ(dial->navBarView() ? dial->titleLab()->text() : "", "通话记录");

    // A local row on an empty list is the whole list and resets the engine; deleting
    // the last row shows the empty header at once.
    const fnd::Json localRow{{"amdn", "1"}, {"bmdn", "2"}, {"calllogId", ""}, {"ismyadd", "1"}};
    // A locally added row has ismyadd "1" and an empty id.
    dial->addMyCalllog(localRow);
    EXPECT_EQ(header(), "");
    ASSERT_TRUE(dial->callTable()->simulateSwipeToDelete({0, 0}));
    ASSERT_TRUE(dial->callTable()->simulateTapDeleteConfirmation());
    EXPECT_EQ(header(), "暂无小号通话记录");
    // Seeds engine id 0 so the next local row on an empty list can be seen to clear it.
    kvn::SearchCoreManager::share().AddContact(0, std::string("旧"), {"1"});
    dial->addMyCalllog(localRow);
    EXPECT_EQ(ids(), (std::vector<std::string>{""}));
    EXPECT_FALSE(engineKnows(0));

    // k counts the local row: a and b are entries 1 and 2; the local row goes.
    dial->callLogsReplied(dialBatch("2026-01-01 08:00:00", {dialEntry("a", "1", "x", "13800138000", ""),
                                                            dialEntry("b", "4", "10086", "x", "")}));
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(dial->hasLocalRows());
    // The reply's requestTime becomes the time sent with the next fetch.
    EXPECT_EQ(dial->lastRequestTime(), "2026-01-01 08:00:00");
    EXPECT_TRUE(engineKnows(1) && engineKnows(2));
    EXPECT_FALSE(engineKnows(0));

    // Without a text time the last one stays; the new batch goes on top.
    dial->callLogsReplied(dialBatch(std::nullopt, fnd::Json::array({dialEntry("c", "2", "x", "10010", "")})));
    EXPECT_EQ(ids(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(dial->lastRequestTime(), "2026-01-01 08:00:00");

    // Bad entries: non-objects skipped, fields of other kinds read as absent.
    dial->callLogsReplied(dialBatch("2026-01-01 08:01:00", {5, "x", nullptr,
                                                            fnd::Json{{"flag", 1}, {"amdn", nullptr}, {"bmdn", 7}}}));
    ASSERT_EQ(dial->callLogs().size(), 4u);
    // The null amdn and numeric bmdn read as absent, so the name is empty. The numeric flag also
    // reads as absent, which leaves the outgoing mark hidden.
    EXPECT_EQ(nameAt(0), "");
    EXPECT_TRUE(partOf<ui::View>(0, XHDialViewController::kOutgoingTag)->isHidden());
    // Four replies that change nothing: a calllogList that is not an array, a reply with another
    // code, a top-level array, and an empty body.
    for (const auto& bad : {dialReply(fnd::Json{{"respCode", "000000"}, {"data", {{"calllogList", "x"}}}}),
                            dialReply(fnd::Json{{"respCode", "E100005"}}), dialReply(fnd::Json::array()), fnd::Bytes{}})
        dial->callLogsReplied(bad);
    EXPECT_EQ(dial->callLogs().size(), 4u);
    EXPECT_EQ(dial->lastRequestTime(), "2026-01-01 08:01:00");

    // A thousand entries.
    fnd::Json many = fnd::Json::array();
    for (int i = 0; i < 1000; ++i) {
        const std::string id = "m" + std::to_string(i);
        many.push_back(dialEntry(id.c_str(), "1", "x", "13900000000", "2026-01-01 07:00:00"));
    }
    // The 1000 entries go on top of the 4 rows, giving 1004 rows. The engine then holds an id as
    // high as 4 + 999.
    dial->callLogsReplied(dialBatch("2026-01-01 08:02:00", many));
    EXPECT_EQ(dial->callTable()->numberOfRowsInSection(0), 1004);
    EXPECT_TRUE(engineKnows(4 + 999));

}

TEST_F(DialScreenTest, OneFetchAtATimeAndNoEntryListedTwice) {
    // A gateway that answers the entries newer than the start time sent, and holds its
    // replies while the test says so.
    kvntest::LoopbackServer gateway;
    std::atomic<bool> hold{false};
    std::mutex mutex;
    std::vector<std::string> starts;
    // Records each request's startTime ("?" when the body has none) and holds the reply while
    // `hold` is set. An empty start gets x1 with time t1, t1 gets y2 with time t2, and any other
    // start gets an empty list with t2.
    gateway.on("POST", kvn::XHGatewayRequest::kPath, [&](const kvntest::RecordedRequest& request) {
        const auto body = fnd::parseJson(request.body);
        const std::string start = body ? body->value("startTime", std::string("?")) : "?";
        {
            std::lock_guard lock(mutex);
            starts.push_back(start);
        }
        if (hold) gateway.holdUntilReleased();
        fnd::Json list = fnd::Json::array();
        if (start.empty()) list.push_back(dialEntry("x1", "1", "x", "10086", "2026-01-01 07:00:00"));
        if (start == "t1") list.push_back(dialEntry("y2", "1", "x", "10010", "2026-01-01 07:30:00"));
        const auto reply = dialBatch(start.empty() ? "t1" : "t2", list);
        return kvntest::LoopbackResponse{200, {}, std::string(reply.begin(), reply.end())};
    });
    setSetting("GatewayBase", gateway.url(""));
    // Stores a token tied to the member so the fetches carry one. This loopback gateway answers
    // regardless of the token.
    ASSERT_TRUE(kvn::PreferencesMgr::saveXiaoHaoToken("t", sandboxtest::kMember));
    openDial();
    ASSERT_EQ(ids(), (std::vector<std::string>{"x1"}));

    // The tab shown three times within one round trip: one fetch, and one more after it
    // with the time it brought.
    hold = true;
    // Three requests while the first is held. The trace: "" (opening), "t1" (held), and one
    // follow-up "t2" sent after the held reply brought t2. The follow-up returns an empty list, so
    // y2 stays on top of x1.
    for (int i = 0; i < 3; ++i) dial->getCallLogs();
    EXPECT_TRUE(dial->isFetchingCallLogs());
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return gateway.requests().size() >= 2; }, 30));
    gateway.release();
    drain();
    EXPECT_FALSE(dial->isFetchingCallLogs());
    EXPECT_EQ(ids(), (std::vector<std::string>{"y2", "x1"}));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(starts, (std::vector<std::string>{"", "t1", "t2"}));
    }

    // A batch never lists an entry again: by its identifier, or whole without one.
    const auto plain = dialEntry("", "3", "13511112222", "x", "2026-01-01 07:40:00");
    // Trace: x1 is already listed, so it is dropped. z3 twice and plain twice each add one row.
    // The new rows go on top: z3, "", then y2 and x1.
    dial->callLogsReplied(dialBatch("t3", {dialEntry("x1", "1", "x", "10086", "2026-01-01 07:00:00"),
                                           dialEntry("z3", "1", "x", "95588", "2026-01-01 07:45:00"),
                                           dialEntry("z3", "1", "x", "95588", "2026-01-01 07:45:00"), plain, plain}));
    EXPECT_EQ(ids(), (std::vector<std::string>{"z3", "", "y2", "x1"}));
    // Plain matches whole and y2 matches by id despite its different flag, so both are dropped.
    // The time still moves to t4 although no row was added.
    dial->callLogsReplied(dialBatch("t4", {plain, dialEntry("y2", "2", "x", "10010", "2026-01-01 07:30:00")}));
    EXPECT_EQ(ids(), (std::vector<std::string>{"z3", "", "y2", "x1"}));
    EXPECT_EQ(dial->lastRequestTime(), "t4");

    // A fetch that fails lets the next one go.
    setSetting("GatewayBase", "http://127.0.0.1:" + std::to_string(kvntest::LoopbackServer::closedPort()));
    dial->getCallLogs();
    drain();
    EXPECT_FALSE(dial->isFetchingCallLogs());
}

TEST_F(DialScreenTest, RowsShowThePartyItsContactAndTheTime) {
    // The contact's number has dashes, but it still names the party 13800138000 on row 0.
    addContact("张", "三", {"138-0013-8000"});
    openDial();
    // The virtual clock reads 2026-01-01 08:00 in Shanghai.
    dial->callLogsReplied(dialBatch("t", {dialEntry("1", "1", "17012345678", "13800138000", "2026-01-01 07:30:05"),
                                          dialEntry("2", "2", "17012345678", "10086", "2025-12-31 23:59:59"),
                                          dialEntry("3", "3", "13511112222", "17012345678", "2025-12-30 10:00:00"),
                                          dialEntry("4", "4", "13700000002", "17012345678", "2026-02-30 10:00:00")}));
    // Flags 1 and 2 show bmdn as the party and the outgoing mark. Flags 3 and 4 show amdn, and
    // only flag 3 colours the name red. A time on the clock's day shows hour and minute, the day
    // before shows a fixed word, older days show the date, and an impossible date shows nothing.
    // Only the last row hides its separator.
    const struct {
        const char* name;
        const char* number;
        const char* time;
        bool outgoing;
        bool red;
    } rows[] = {
        {"张三", "13800138000", "07:30", true, false},
        {"10086", "10086", "昨天", true, false},
        {"13511112222", "13511112222", "2025-12-30", false, true},
        {"13700000002", "13700000002", "", false, false},
    };
    for (int i = 0; i < 4; ++i) {
        const auto& r = rows[i];
        EXPECT_EQ(nameAt(i), r.name) << i;
        EXPECT_EQ(partOf<ui::Label>(i, XHDialViewController::kNumberTag)->text(), r.number) << i;
        EXPECT_EQ(partOf<ui::Label>(i, XHDialViewController::kTimeTag)->text(), r.time) << i;
        EXPECT_EQ(!partOf<ui::View>(i, XHDialViewController::kOutgoingTag)->isHidden(), r.outgoing) << i;
        EXPECT_EQ(partOf<ui::Label>(i, XHDialViewController::kNameTag)->textColor() == ui::Color::red(), r.red) << i;
        EXPECT_EQ(partOf<ui::View>(i, XHDialViewController::kSeparatorTag)->isHidden(), i == 3) << i;
        const auto info = partOf<ui::Button>(i, XHDialViewController::kInfoTag);
        EXPECT_EQ(info->buttonType(), ui::ButtonType::InfoLight);
        EXPECT_EQ(info->frame().size, (ui::Size{30, 30}));
    }
    EXPECT_EQ(XHDialViewController::timeTextOf(std::nullopt), "");

    // The info button of a call-log row opens its call detail.
    partOf<ui::Button>(2, XHDialViewController::kInfoTag)->simulateTap();
    settle();
    auto detail = std::dynamic_pointer_cast<kvn::XHCallDetailViewController>(rootNav()->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->callData, dial->callLogs()[2]);
    rootNav()->popViewController(false);
    settle();

    // A typed number shows the contacts found, highlighted, without time or mark.
    type("0013");
    ASSERT_TRUE(dial->isSearching());
    ASSERT_EQ(dial->callTable()->numberOfRowsInSection(0), 1);
    auto number = partOf<ui::Label>(0, XHDialViewController::kNumberTag);
    EXPECT_EQ(number->text(), "13800138000");
    ASSERT_TRUE(number->attributedText());
    EXPECT_EQ(number->attributedText()->runs.size(), 1u);
    EXPECT_EQ(number->attributedText()->runs[0].location, 3u);
    EXPECT_EQ(nameAt(0), "张三");
    EXPECT_TRUE(partOf<ui::View>(0, XHDialViewController::kTimeTag)->isHidden());
    EXPECT_TRUE(partOf<ui::View>(0, XHDialViewController::kOutgoingTag)->isHidden());
    EXPECT_TRUE(partOf<ui::View>(0, XHDialViewController::kSeparatorTag)->isHidden());
    EXPECT_EQ(header(), "");
    EXPECT_FALSE(dial->canEditRowAtIndexPath(*dial->callTable(), {0, 0})) << "no deletes while searching";
    // The info button on a search row opens the contact's detail rather than a call detail.
    partOf<ui::Button>(0, XHDialViewController::kInfoTag)->simulateTap();
    settle();
    auto contact = std::dynamic_pointer_cast<kvn::XHContactsDetailViewController>(rootNav()->topViewController());
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->contactType(), 0);
    rootNav()->popViewController(false);
    settle();

    // "00139" matches nothing, so the no-results header shows. Five deletes then empty the pad and
    // bring back the 4 log rows with no header.
    type("9");
    EXPECT_EQ(header(), "无搜索结果");
    for (int i = 0; i < 5; ++i) dial->pad()->deleteButtonClick();
    EXPECT_FALSE(dial->isSearching());
    EXPECT_EQ(header(), "");
    EXPECT_EQ(dial->callTable()->numberOfRowsInSection(0), 4);
}

TEST_F(DialScreenTest, TheBottomBarFollowsTheNumberAndThePad) {
    // A number left in the defaults from an earlier run is cleared when the screen opens, so it
    // never shows the bar.
    fnd::UserDefaults::standard().set("numberStr", "555");  // an earlier run's number
    openDial();
    EXPECT_FALSE(fnd::UserDefaults::standard().object("numberStr"));
    const double height = dial->view()->bounds().height();
    EXPECT_TRUE(dial->isShowKeyBoard());
    // With the pad shown, its top sits kPadHeight above the bottom of the view. Once the pad is
    // hidden, its top sits at the view's height.
    EXPECT_EQ(dial->pad()->frame().origin.y, height - XHDialViewController::kPadHeight);
    dial->toggleKeyBoardView();
    dial->toggleKeyBoardView();
    EXPECT_FALSE(barShown()) << "no number typed in this screen";

    type("1");
    ASSERT_TRUE(barShown());
    EXPECT_EQ(fnd::UserDefaults::standard().string("numberStr"), "1");
    const auto bar = dial->bottomBar()->frame();
    // The bar is 55 high, spans the window's width at its bottom, and the dial key starts at one
    // third of that width.
    EXPECT_EQ(bar, ui::Rect::make(0, window->bounds().height() - 55, window->bounds().width(), 55));
    EXPECT_EQ(dial->dialKey()->frame().origin.x, window->bounds().width() / 3);

    dial->padKey()->simulateTap();
    EXPECT_FALSE(dial->isShowKeyBoard());
    EXPECT_FALSE(barShown());
    EXPECT_EQ(dial->pad()->frame().origin.y, height);
    // Tapping the already selected dial tab shows the pad again, and the bar comes back because a
    // digit is still typed.
    mode->tabbarXHCall(*mode->tabBarView());  // the selected dial tab tapped again
    EXPECT_TRUE(dial->isShowKeyBoard());
    EXPECT_TRUE(barShown());

    // A drag on the list hides the pad and with it the bar.
    dial->scrollViewWillBeginDragging(*dial->callTable());
    EXPECT_FALSE(dial->isShowKeyBoard());
    EXPECT_FALSE(barShown());
    dial->scrollViewWillBeginDragging(*dial->callTable());
    EXPECT_FALSE(dial->isShowKeyBoard()) << "a drag with the pad hidden leaves it";
    dial->toggleKeyBoardView();
    EXPECT_TRUE(barShown());

    // Deleting the only digit empties the number, which hides the bar even with the pad shown.
    dial->pad()->deleteButtonClick();
    EXPECT_FALSE(barShown()) << "the last digit deleted";
    type("2");
    EXPECT_TRUE(barShown());

    // Hidden when the screen goes, removed with it.
    auto other = kvn::MySuperViewController::create();
    rootNav()->pushViewController(other, false);
    settle();
    EXPECT_FALSE(barShown());
    std::weak_ptr<ui::View> weakBar = dial->bottomBar();
    rootNav()->popToRootViewController(false);
    settle();
    dial.reset();
    mode.reset();
    drain();
    if (auto left = weakBar.lock()) {
        EXPECT_FALSE(left->superview());
    }
}

TEST_F(DialScreenTest, TheDialKeyCallsTheTypedNumberAndMarksTheDrawnContact) {
    const auto zhang = addContact("张", "三", {"13800138000"});
    startSandbox();
    openDial();

    // Nothing typed: a two-second hint.
    dial->searchWithText("");
    // An empty search text makes the dial key show the progress HUD instead of calling.
    dial->dialButtonClick();
    auto hud = dial->view()->viewWithTag(kvn::UIViewControllerPregress::kHUDTag);
    ASSERT_TRUE(hud);
    drain();

    type("13800138000");
    EXPECT_EQ(dial->pad()->numberDisplayLabel()->text(), "13800138000");
    // The text field clears at once, the label clears after one virtual second, and the contact
    // whose number equals the typed one is marked. The one relay call goes to bmdn 13800138000.
    dial->dialKey()->simulateTap();
    EXPECT_EQ(dial->pad()->numberDisplayText()->text(), "");
    EXPECT_EQ(dial->pad()->numberDisplayLabel()->text(), "13800138000") << "the label stays until the clearing";
    EXPECT_FALSE(dial->searchText());
    EXPECT_TRUE(barShown());
    EXPECT_TRUE(kvn::XHContactManager::shareInstance().isXHContact(zhang));
    kvntest::VirtualClock::advance(1.0);
    EXPECT_EQ(dial->pad()->numberDisplayLabel()->text(), "");
    EXPECT_FALSE(dial->isSearching());
    EXPECT_FALSE(barShown());
    EXPECT_FALSE(fnd::UserDefaults::standard().object("numberStr"));
    EXPECT_FALSE(dial->pad()->inputNumberString()) << "\"clearInputNumber\" reached the pad";
    drain();
    ASSERT_EQ(server->gateway().calls().size(), 1u);
    EXPECT_EQ(server->gateway().calls()[0].bmdn, "13800138000");

    // A number longer than the display, with "*" and "#", dialled in full; a partial
    // match is not the drawn number, so nothing is marked.
    kvn::XHContactManager::shareInstance().deleteXHContact(zhang);
    // Seventeen characters overflow the display, which then starts with "...". The full string is
    // still dialled, and since it only partly matches the contact, nothing is marked.
    type("138001380001234*#");
    EXPECT_EQ(dial->pad()->numberDisplayLabel()->text().substr(0, 3), "...");
    dial->dialButtonClick();
    drain();
    ASSERT_EQ(server->gateway().calls().size(), 2u);
    EXPECT_EQ(server->gateway().calls()[1].bmdn, "138001380001234*#");
    EXPECT_FALSE(kvn::XHContactManager::shareInstance().isXHContact(zhang));

    // A tap on a call-log row calls its party and marks its contact.
    dial->callLogsReplied(
        dialBatch("t", fnd::Json::array({dialEntry("1", "4", "13800138000", "x", "2026-01-01 07:00:00")})));
    // The entry has flag 4, so its party is amdn. That is the number called, and its contact is
    // marked again.
    ASSERT_TRUE(dial->callTable()->simulateTapRow({0, 0}));
    drain();
    ASSERT_EQ(server->gateway().calls().size(), 3u);
    EXPECT_EQ(server->gateway().calls()[2].bmdn, "13800138000");
    EXPECT_TRUE(kvn::XHContactManager::shareInstance().isXHContact(zhang));
}

TEST_F(DialScreenTest, DeletesGoAtOnceAndReachTheGatewayOnTheNextTurn) {
    startSandbox();
    openDial();
    // The sandbox serves six entries to the member, fetched with one accepted request.
    ASSERT_EQ(dial->callLogs().size(), 6u) << "the fixture's log";
    EXPECT_EQ(gatewayCalls("getCallLogs"), (std::vector<std::string>{"000000"}));

    auto& table = *dial->callTable();
    ASSERT_TRUE(table.simulateSwipeToDelete({0, 0}));
    EXPECT_EQ(dial->titleForDeleteConfirmationButtonForRowAtIndexPath(table, {0, 0}), "删除");
    // The row goes from the list and the table at once, but the delete request waits for the next
    // turn, carrying the row's calllogId in a data array.
    ASSERT_TRUE(table.simulateTapDeleteConfirmation());
    EXPECT_EQ(dial->callLogs().size(), 5u);
    EXPECT_EQ(table.numberOfRowsInSection(0), 5);
    EXPECT_TRUE(gatewayCalls("delCallLogs").empty()) << "sent on the next turn";
    drain();
    EXPECT_EQ(gatewayCalls("delCallLogs"), (std::vector<std::string>{"000000"}));
    EXPECT_EQ((*fnd::parseJson(*server->gateway().lastBody("delCallLogs")))["data"],
              (fnd::Json::array({fnd::Json{{"calllogId", "SBXCL0001"}}})));

    // A refused token: renewed, and the kept ids sent again.
    server->revokeGatewayTokens();
    ASSERT_TRUE(table.simulateSwipeToDelete({0, 0}));
    ASSERT_TRUE(table.simulateTapDeleteConfirmation());
    drain();
    EXPECT_EQ(gatewayCalls("delCallLogs"), (std::vector<std::string>{"000000", "E100003", "000000"}));
    EXPECT_EQ(dial->idsToDelete(), (fnd::Json::array({fnd::Json{{"calllogId", "SBXCL0002"}}})));

    // A local row goes here only.
    dial->addMyCalllog(fnd::Json{{"amdn", sandboxtest::kMember}, {"bmdn", "10086"}, {"calllogId", ""},
                                 {"ismyadd", "1"}});
    ASSERT_TRUE(table.simulateSwipeToDelete({0, 0}));
    ASSERT_TRUE(table.simulateTapDeleteConfirmation());
    drain();
    EXPECT_EQ(gatewayCalls("delCallLogs").size(), 3u);
    EXPECT_EQ(dial->callLogs().size(), 4u);

    // The next fetch brings nothing deleted back.
    dial->getCallLogs();
    drain();
    EXPECT_EQ(dial->callLogs().size(), 4u);
}

TEST_F(DialScreenTest, TwoDeletesInOneTurnEachSendTheirOwnRow) {
    startSandbox();
    openDial();
    ASSERT_EQ(dial->callLogs().size(), 6u);
    auto& table = *dial->callTable();
    // Each confirmation sends its own request. Reopening shows 6 minus 2, that is 4 rows.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(table.simulateSwipeToDelete({0, 0}));
        ASSERT_TRUE(table.simulateTapDeleteConfirmation());
    }
    drain();
    EXPECT_EQ(gatewayCalls("delCallLogs"), (std::vector<std::string>{"000000", "000000"}));
    // A new screen fetches the whole log: both rows are gone from the gateway.
    rootNav()->popViewController(false);
    settle();
    openDial();
    EXPECT_EQ(dial->callLogs().size(), 4u);
}

TEST_F(DialScreenTest, ALoginOverTheLiveOneNeverSendsThePreviousSubscribersToken) {
    startSandbox();  // the member takes a token
    ASSERT_TRUE(kvn::PreferencesMgr::getXiaoHaoToken());
    // Signing in as another subscriber drops the stored token, because it was tied to the member's
    // number.
    signInOnLoginPage(sandboxtest::kPlain);
    EXPECT_EQ(kvn::UserLoginDataManager::getLoginNum(), sandboxtest::kPlain);
    EXPECT_FALSE(kvn::PreferencesMgr::getXiaoHaoToken()) << "the member's token is not the new login's";

    // The dial screen lists the new subscriber's log (none), not the member's six entries.
    openDial();
    EXPECT_TRUE(dial->callLogs().empty());
    EXPECT_EQ(header(), "暂无小号通话记录");
    // The first fetch is refused, and the retry is accepted with a token issued to the new
    // subscriber.
    EXPECT_EQ(gatewayCalls("getCallLogs"), (std::vector<std::string>{"E100003", "000000"}));
    EXPECT_EQ(tokenOwner("getCallLogs"), sandboxtest::kPlain);

    // A relay call is placed for the new subscriber.
    type("10010");
    dial->dialButtonClick();
    drain();
    ASSERT_EQ(server->gateway().calls().size(), 1u);
    EXPECT_EQ(server->gateway().calls()[0].mdn, sandboxtest::kPlain);
    EXPECT_EQ(server->gateway().calls()[0].bmdn, "10010");

    // Back to the member: the stored token is the new login's now, so the member's is
    // requested again.
    signInOnLoginPage(sandboxtest::kMember);
    rootNav()->popToRootViewController(false);
    settle();
    openDial();
    EXPECT_EQ(dial->callLogs().size(), 6u);
    EXPECT_EQ(tokenOwner("getCallLogs"), sandboxtest::kMember);
}

TEST_F(DialScreenTest, ATokenFileOfAnEarlierVersionIsRenewedOnce) {
    startSandbox();
    // The file as an earlier version wrote it: the member's valid token, no number.
    const auto file = fnd::AppPaths::documents() / "xiaohao.plist";
    const auto plist = fnd::PropertyList::read(file);
    ASSERT_TRUE(plist);
    // Keeps only the token field, so the stored token, which lacks a number, is not read back.
    ASSERT_TRUE(fnd::PropertyList::write(file, fnd::Json{{"token", (*plist)["token"]}}));
    EXPECT_FALSE(kvn::PreferencesMgr::getXiaoHaoToken());
    openDial();
    EXPECT_EQ(dial->callLogs().size(), 6u);
    // One refusal, a renewed token saved with the member's number as mdn, and then an accepted
    // request. The next fetch is accepted straight away, so the renewal happens only once.
    EXPECT_EQ(gatewayCalls("getCallLogs"), (std::vector<std::string>{"E100003", "000000"}));
    EXPECT_EQ(fnd::PropertyList::read(file)->value("mdn", std::string()), sandboxtest::kMember);
    dial->getCallLogs();
    drain();
    EXPECT_EQ(gatewayCalls("getCallLogs"), (std::vector<std::string>{"E100003", "000000", "000000"}));
}

TEST_F(DialScreenTest, TheAddButtonOffersTheTypedNumberToTheContacts) {
    openDial();
    type("12345");
    // "12345" with its last digit deleted leaves "1234" as the number offered.
    dial->pad()->deleteButtonClick();
    dial->pad()->addButton()->simulateTap();
    auto sheets = ui::ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->buttonTitleAtIndex(0), "新建联系人");
    EXPECT_EQ(sheets[0]->buttonTitleAtIndex(1), "添加到现有联系人");
    // The first sheet button opens the contact editor with the number filled in. Saving stores one
    // contact, which is marked.
    ASSERT_TRUE(sheets[0]->simulateTapButton(0));
    settle();
    EXPECT_EQ(dial->numberForContacts(), "1234");
    auto editor = dial->saveFlow()->editor();
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->contact().phones.size(), 1u);
    EXPECT_EQ(editor->contact().phones[0].number, "1234");
    editor->contact().givenName = "王五";
    ASSERT_TRUE(editor->simulateDone());
    settle();
    const auto saved = device::AddressBook::shared()->contacts();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(kvn::XHContactManager::shareInstance().isXHContact(saved[0].uuid));
}

TEST_F(DialScreenTest, ARelayCallFromThePadShowsItsLocalRowUntilTheNextFetch) {
    startSandbox();
    // The scripted telephony answers after 3 and talks for 65. The local row takes 65 as its
    // duration.
    setSetting("TelephonyScript", fnd::Json{{"answerAfter", 3}, {"talkFor", 65}});
    openDial();
    ASSERT_EQ(dial->callLogs().size(), 6u);
    const auto before = dial->lastRequestTime();
    kvntest::VirtualClock::advance(5);

    type("13800000000");
    dial->dialButtonClick();
    // The local row appears once the call ends, on top of the six. It is reported to the gateway
    // with callFlag "1".
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return dial->hasLocalRows(); }, 120));
    ASSERT_EQ(dial->callLogs().size(), 7u);
    const auto local = dial->callLogs().front();
    EXPECT_EQ(local["bmdn"], "13800000000");
    EXPECT_EQ(local["flag"], "1");
    EXPECT_EQ(local["duration"], "65");
    EXPECT_EQ(local["ismyadd"], "1");
    EXPECT_EQ(nameAt(0), "13800000000");
    drain();
    ASSERT_EQ(server->gateway().reports().size(), 1u);
    EXPECT_EQ(server->gateway().reports()[0]["callFlag"], "1");

    // The next appearance fetches: the gateway's entry replaces the local row.
    dial->getCallLogs();
    drain();
    EXPECT_FALSE(dial->hasLocalRows());
    ASSERT_EQ(dial->callLogs().size(), 7u);
    EXPECT_FALSE(dial->callLogs().front().contains("ismyadd"));
    EXPECT_EQ(dial->callLogs().front()["bmdn"], "13800000000");
    EXPECT_EQ(dial->callLogs().front()["start_time"], local["start_time"]);
    EXPECT_NE(dial->lastRequestTime(), before);
}

}  // namespace
