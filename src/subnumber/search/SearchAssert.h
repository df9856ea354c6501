#ifndef KVN_SUBNUMBER_SEARCH_SEARCHASSERT_H
#define KVN_SUBNUMBER_SEARCH_SEARCHASSERT_H
/* SEARCH_ASSERT: the engine's invariants, checked in debug builds and in every build
 * under AddressSanitizer (the fuzz build is optimised but keeps them); nothing otherwise. */

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
#define SEARCH_ASSERTS_ON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SEARCH_ASSERTS_ON 1
#endif
#endif

#ifdef SEARCH_ASSERTS_ON
#include <stdio.h>
#include <stdlib.h>
#define SEARCH_ASSERT(condition)                                                                      \
    ((condition) ? (void)0                                                                            \
                 : (fprintf(stderr, "%s:%d: search engine invariant failed: %s\n", __FILE__, __LINE__, \
                            #condition),                                                              \
                    abort()))
#else
#define SEARCH_ASSERT(condition) ((void)0)
#endif

#endif
