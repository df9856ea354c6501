#include "platform/kits/XmppLibrary.h"

#include <expat.h>
#include <strophe.h>

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace kit {

namespace {

struct Enrolled {
    std::mutex mutex;
    std::map<std::uint64_t, std::function<void()>> stops;
    std::uint64_t lastKey = 0;
};

// Never destroyed: the exit handler reads it after static destructors may have run.
Enrolled& enrolled() {
    static auto* const all = new Enrolled;
    return *all;
}

void stopAllAtExit() { XmppLibrary::stopAll(); }

// ---- bounding what the library parses ----
//
// libstrophe parses with expat and builds each stanza as a tree, which it renders and
// frees recursively: a stanza nested deep enough overflows the worker's stack. It has no
// limit of its own, so the program defines the expat calls that install a parser's
// handlers: on a thread that asked for it, each parser's handlers are wrapped with ones
// that count depth and size and leave out what is over the bound; elsewhere the calls
// go straight to expat.

thread_local bool tBounded = false;

struct BoundParser {
    XML_Parser parser = nullptr;
    XML_StartElementHandler start = nullptr;
    XML_EndElementHandler end = nullptr;
    XML_CharacterDataHandler characters = nullptr;
    int depth = 0;              // open elements, the left-out ones included
    std::size_t stanzaBytes = 0;  // of the stanza being read
    bool stopped = false;
};

// By the handlers' user data (libstrophe sets it before the handlers). Touched on the
// library's threads only, one parser at a time each; the lock guards the map.
std::mutex gBoundMutex;
std::unordered_map<void*, BoundParser>& boundParsers() {
    static auto* const parsers = new std::unordered_map<void*, BoundParser>;
    return *parsers;
}

template <class F>
F expatFunction(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

using SetElementHandler = void (*)(XML_Parser, XML_StartElementHandler, XML_EndElementHandler);
using SetCharacterDataHandler = void (*)(XML_Parser, XML_CharacterDataHandler);
using ParserFree = void (*)(XML_Parser);
using StopParser = enum XML_Status (*)(XML_Parser, XML_Bool);

SetElementHandler realSetElementHandler() {
    static const auto f = expatFunction<SetElementHandler>("XML_SetElementHandler");
    return f;
}
SetCharacterDataHandler realSetCharacterDataHandler() {
    static const auto f = expatFunction<SetCharacterDataHandler>("XML_SetCharacterDataHandler");
    return f;
}
ParserFree realParserFree() {
    static const auto f = expatFunction<ParserFree>("XML_ParserFree");
    return f;
}
StopParser realStopParser() {
    static const auto f = expatFunction<StopParser>("XML_StopParser");
    return f;
}

// Looked up while the program starts, before its threads: a lookup takes the loader's
// lock, and later it would wait out whatever library a worker is loading (fontconfig
// reads its configuration with expat on Pango's thread while the window's module loads).
[[maybe_unused]] const bool gExpatLookedUp =
    realSetElementHandler() && realSetCharacterDataHandler() && realParserFree() && realStopParser();

BoundParser* boundFor(void* userData) {
    auto& parsers = boundParsers();
    auto it = parsers.find(userData);
    return it == parsers.end() ? nullptr : &it->second;
}

void stop(BoundParser& bound) {
    if (bound.stopped) return;
    bound.stopped = true;
    if (const auto stopParser = realStopParser()) stopParser(bound.parser, XML_FALSE);
}

void XMLCALL boundStart(void* userData, const XML_Char* name, const XML_Char** attributes) {
    XML_StartElementHandler start = nullptr;
    {
        std::lock_guard lock(gBoundMutex);
        BoundParser* bound = boundFor(userData);
        if (!bound || bound->stopped) return;
        if (++bound->depth > XmppLibrary::kMaxElementDepth) return;
        if (bound->depth <= 2) bound->stanzaBytes = 0;  // the stream, or a new stanza
        bound->stanzaBytes += std::strlen(name);
        for (int i = 0; attributes && attributes[i]; ++i) bound->stanzaBytes += std::strlen(attributes[i]);
        if (bound->stanzaBytes > XmppLibrary::kMaxStanzaBytes) {
            stop(*bound);
            return;
        }
        start = bound->start;
    }
    if (start) start(userData, name, attributes);
}

void XMLCALL boundEnd(void* userData, const XML_Char* name) {
    XML_EndElementHandler end = nullptr;
    {
        std::lock_guard lock(gBoundMutex);
        BoundParser* bound = boundFor(userData);
        if (!bound || bound->stopped) return;
        if (bound->depth-- > XmppLibrary::kMaxElementDepth) return;
        end = bound->end;
    }
    if (end) end(userData, name);
}

void XMLCALL boundCharacters(void* userData, const XML_Char* text, int length) {
    XML_CharacterDataHandler characters = nullptr;
    {
        std::lock_guard lock(gBoundMutex);
        BoundParser* bound = boundFor(userData);
        if (!bound || bound->stopped || bound->depth > XmppLibrary::kMaxElementDepth) return;
        bound->stanzaBytes += static_cast<std::size_t>(std::max(length, 0));
        if (bound->stanzaBytes > XmppLibrary::kMaxStanzaBytes) {
            stop(*bound);
            return;
        }
        characters = bound->characters;
    }
    if (characters) characters(userData, text, length);
}

}  // namespace

void XmppLibrary::boundParsingOnThisThread() { tBounded = true; }

}  // namespace kit

// The expat calls libstrophe makes when it sets a parser up and lets it go; see above.
extern "C" {

void XMLCALL XML_SetElementHandler(XML_Parser parser, XML_StartElementHandler start, XML_EndElementHandler end) {
    const auto real = kit::realSetElementHandler();
    if (!real) return;
    void* userData = parser ? XML_GetUserData(parser) : nullptr;
    if (!kit::tBounded || !userData) {
        real(parser, start, end);
        return;
    }
    {
        std::lock_guard lock(kit::gBoundMutex);
        auto& parsers = kit::boundParsers();
        std::erase_if(parsers, [parser](const auto& entry) { return entry.second.parser == parser; });
        kit::BoundParser& bound = parsers[userData];
        bound = kit::BoundParser{};
        bound.parser = parser;
        bound.start = start;
        bound.end = end;
    }
    real(parser, kit::boundStart, kit::boundEnd);
}

void XMLCALL XML_SetCharacterDataHandler(XML_Parser parser, XML_CharacterDataHandler handler) {
    const auto real = kit::realSetCharacterDataHandler();
    if (!real) return;
    void* userData = parser ? XML_GetUserData(parser) : nullptr;
    bool bounded = false;
    if (kit::tBounded && userData) {
        std::lock_guard lock(kit::gBoundMutex);
        if (kit::BoundParser* bound = kit::boundFor(userData); bound && bound->parser == parser) {
            bound->characters = handler;
            bounded = true;
        }
    }
    real(parser, bounded ? kit::boundCharacters : handler);
}

void XMLCALL XML_ParserFree(XML_Parser parser) {
    {
        std::lock_guard lock(kit::gBoundMutex);
        std::erase_if(kit::boundParsers(), [parser](const auto& entry) { return entry.second.parser == parser; });
    }
    if (const auto real = kit::realParserFree()) real(parser);
}

}  // extern "C"

namespace kit {

void XmppLibrary::initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        enrolled();
        // OpenSSL registers its clean-up for the exit the first time it is set up, at
        // the latest here; handlers run in the reverse order of registration, so the
        // stop registered after it runs before it.
        xmpp_initialize();
        std::atexit(stopAllAtExit);
    });
}

void XmppLibrary::blockBrokenPipeSignal() {
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
}

std::uint64_t XmppLibrary::stopAtExit(std::function<void()> stop) {
    initialize();
    auto& all = enrolled();
    std::lock_guard lock(all.mutex);
    const std::uint64_t key = ++all.lastKey;
    all.stops.emplace(key, std::move(stop));
    return key;
}

void XmppLibrary::withdraw(std::uint64_t key) {
    auto& all = enrolled();
    std::lock_guard lock(all.mutex);
    all.stops.erase(key);
}

void XmppLibrary::stopAll() {
    std::map<std::uint64_t, std::function<void()>> stops;
    {
        auto& all = enrolled();
        std::lock_guard lock(all.mutex);
        stops.swap(all.stops);
    }
    // Outside the lock: a stop may end an object that withdraws its key.
    for (auto& [key, stop] : stops) stop();
}

}  // namespace kit
