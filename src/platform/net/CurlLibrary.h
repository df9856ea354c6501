#pragma once
// libcurl as the HTTP client reaches it: loaded when the first request needs it, not
// when the program starts (it brings some thirty libraries of its own: TLS,
// Kerberos, LDAP, SSH, ...). Internal to the net module; only HttpClient.cpp and
// the loader include it.

#include <curl/curl.h>

#include <functional>
#include <string>

namespace net {

// The functions the client calls, taken from the loaded library.
struct CurlLibrary {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
    decltype(&::curl_url_get) url_get = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_setopt) multi_setopt = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_socket_action) multi_socket_action = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;

    // The library, loaded and set up by the first call (from any thread); later calls
    // return the same. Null when it cannot be loaded: the reason is logged once and
    // every request fails as a request that found no network does.
    static const CurlLibrary* shared();
    // The work that loads the library (maps and links it), for the caller to run on a
    // worker: from now on the library is on its way (see whenLoaded); the first request
    // still sets it up. Empty when it is loaded or on its way already.
    static std::function<void()> loading();
    // While the library is on its way, keeps `then` for the thread that loads it to run
    // once it is loaded (or failed to load) and returns true; otherwise (loaded, or
    // never asked for) returns false and keeps nothing.
    static bool whenLoaded(std::function<void()> then);
    // The file shared() loads: "libcurl.so.4", found where the system keeps its
    // libraries. For tests, before the first request.
    static void useFile(std::string file);
};

}  // namespace net
