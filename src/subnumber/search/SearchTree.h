#ifndef KVN_SUBNUMBER_SEARCH_SEARCHTREE_H
#define KVN_SUBNUMBER_SEARCH_SEARCHTREE_H
/* The pinyin search index: entries (an identifier, a name and a phone text) filed under
 * the initial of every reading of every name character, matched against typed pinyin
 * (initials, whole syllables or any mix), ranked, spelled and cut to the matched number.
 *
 * Texts are UTF-16 units given with their length; the engine never reads past a given
 * length, and every function that writes a buffer is given its capacity in units.
 *
 * A tree keeps its own work areas (the match node pool, the work stack, the failure table,
 * the hit buffers), so trees on different threads never meet; one tree serves one thread
 * at a time. The reading tables are process-wide: constant, but for the polyphone table,
 * which the first PinYinLoadMultiTable fills once, on whichever thread calls it.
 *
 * Memory comes from the tree's allocator. When it fails, the operation answers
 * SEARCH_NOMEM; a search that answers it found nothing reliable, which is not the same
 * as finding no match. */

#include "subnumber/search/Array.h"
#include "subnumber/search/PinYinTable.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SEARCH_LIST_DIGITS = 26,     /* lists 26..35: the digits 0..9 */
    SEARCH_LIST_OTHER = 36,      /* characters without a reading that are no letter or digit */
    SEARCH_LIST_ALL = 37,
    SEARCH_LIST_COUNT = 38,
    SEARCH_MATCH_FUNC_UNITS = 26, /* one replacement unit for each letter a..z */
    SEARCH_NO_MATCH = -1,
    SEARCH_OK = 0,
    SEARCH_NOMEM = -2,           /* memory ran out: the operation's answer is not known */
    SEARCH_SORT_KEY_UNITS = 127
};

struct SearchEntryFacts;
struct SearchTreeCache;
struct SearchWork;

/* One entry, and also the parsed search text. */
typedef struct SearchData {
    int64_t id;
    uint16_t* pPhone;  /* the phone text as given, zero-terminated, or unset */
    int64_t nameLen;   /* name units kept */
    uint16_t* pName;   /* the name's units without blanks (U+0020), not terminated; unset when empty */
    /* What searching needs of an entry, worked out once when the tree files it (the readings
     * as the tables give them then, as for the lists); unset for a search text. */
    struct SearchEntryFacts* pFacts;
} SearchData;

typedef struct SearchTree {
    Array SearchDataArray;                    /* SearchData pointers by id ascending, each id once */
    Array iCachedHits[SEARCH_LIST_COUNT];     /* entry pointers by id ascending: 0..25 initials a..z,
                                                 26..35 digits, 36 others, 37 all */
    SearchData* iCurSeachData;                /* the last search text, or unset */
    Array iMatchTrace;                        /* node codes of the last traced match, last letter first */
    uint16_t* iMatchFunc;                     /* 26 units replacing a..z when letters compare, or unset */
    Array* iPairHits;                         /* entry pointers by id ascending under each pair of unit
                                                 classes a match's first two typed units can meet;
                                                 made with the first entry */
    struct SearchTreeCache* iCache;           /* what searches need of all entries at once (the
                                                 phones in one run, the order of the sort keys);
                                                 made by the first search after a change */
    struct SearchWork* iWork;                 /* the matching's work areas, made by the first match */
    SearchAllocFunc iAlloc;                   /* where entries, lists and work areas come from
                                                 (unset: the C library's) */
    void* iAllocContext;
    int64_t iDeadStateThreshold;              /* see SearchSetDeadStateThreshold */
    int64_t iNodeLimit;                       /* see SearchSetNodeLimit */
    int iPairFilter;                          /* see SearchSetPairFilter */
} SearchTree;

/* An allocator that fails one chosen allocation, for tests of the failure paths: with
 * `failAt` set to N (counted as `calls` counts, 0: none), allocation N answers unset and
 * sets `failed`; every other one is the C library's. Pass the counter as the context. */
typedef struct SearchFailingCounter {
    size_t calls;  /* allocations so far (frees do not count) */
    size_t failAt;
    int failed;
} SearchFailingCounter;
void* SearchFailingAlloc(void* counter, void* block, size_t size);
/* Arms the counter to fail the nth allocation from now (0: none). */
void SearchFailingArm(SearchFailingCounter* counter, size_t nth);

/* ---- Index ------------------------------------------------------------------------ */

/* An empty tree; computes the syllable ranks the first time in the process. */
void SearchTreeInit(SearchTree* tree);
/* The same, taking all its memory from `alloc` (unset: the C library's). */
void SearchTreeInitWithAllocator(SearchTree* tree, SearchAllocFunc alloc, void* context);
/* Adds an entry unless its id exists: 1 when added, 0 when the id exists or the index is
 * full, SEARCH_NOMEM when memory ran out (nothing changes in those cases). A name or phone
 * text may be unset (or of length 0). */
int SearchTreeAddData(SearchTree* tree, int64_t id, const uint16_t* name, size_t nameLen, const uint16_t* phone,
                      size_t phoneLen);
/* SearchTreeDeleteData, then SearchTreeAddData. */
int SearchTreeReplaceData(SearchTree* tree, int64_t id, const uint16_t* name, size_t nameLen, const uint16_t* phone,
                          size_t phoneLen);
/* Removes the entry with that id from every list and frees it; an unknown id changes nothing. */
void SearchTreeDeleteData(SearchTree* tree, int64_t id);
/* Frees every entry, list, the trace, the search text and the translation, and the
 * work areas of the matching. The tree needs SearchTreeInit before reuse. */
void SearchTreeFree(SearchTree* tree);
/* The entry with that id, or unset. */
SearchData* SearchTreeFindData(const SearchTree* tree, int64_t id);
/* Files an entry in list 37 and under each name unit's initials (SearchTreeAddData does it):
 * 1, or SEARCH_NOMEM (the entry may then be filed in some of the lists). */
int SearchTreeIndexData(SearchTree* tree, SearchData* data);

/* ---- Matching ---------------------------------------------------------------------- */

/* Replaces the letter translation with a copy of its first 26 units; unset, or fewer
 * than 26 units, clears it. SEARCH_OK, or SEARCH_NOMEM (the translation is cleared then). */
int SearchTreeSetMatchFunc(SearchTree* tree, const uint16_t* translation, size_t length);
/* Scores an entry's name against a parsed search text: SEARCH_NO_MATCH, SEARCH_NOMEM, or
 * start << 24 | end << 16 | (whole && full) << 8 | whole (start and end capped at 255;
 * read the fields as unsigned bits: bits 9..15 are 0, so no score is either code). With
 * `trace` set, the match's node codes go to iMatchTrace (emptied first). */
int32_t SearchTreeMatchName(SearchTree* tree, const SearchData* entry, const SearchData* text, int trace);
/* Searches: an unset or empty text gives every entry (of the candidates, else of the
 * index) by sort key; a text of blanks only gives nothing. `candidates` holds ids to scan
 * in place of the list of the text's first character; `nameHits` receives the ids of the
 * ranked name matches, `phoneHits` the ids of entries whose phone text holds the text
 * (id order, never a name hit). All three arrays are optional. SEARCH_OK, or SEARCH_NOMEM:
 * memory ran out and the hit arrays are as they were given. */
int SearchTreeSearch(SearchTree* tree, const uint16_t* text, size_t length, const Array* candidates,
                      Array* nameHits, Array* phoneHits);
/* The entry's name in pinyin (each syllable capitalised) against the last search text,
 * at most capacity - 1 units and a terminating 0; `positions` receives the output
 * positions of the matched letters. 1 when the id exists, else 0; SEARCH_NOMEM when memory
 * ran out (output and positions then hold nothing reliable). */
int SearchTreeGetPinYin(SearchTree* tree, int64_t id, uint16_t* output, size_t capacity, Array* positions);
/* The entry's phone text (at most capacity - 1 units and a 0); `positions` receives the
 * positions of the first occurrence of the last search text. 1 when the id exists, else 0;
 * SEARCH_NOMEM when memory ran out (the positions then hold nothing reliable). */
int SearchTreeGetPhoneMatch(SearchTree* tree, int64_t id, uint16_t* output, size_t capacity, Array* positions);
/* The sort key of an entry: at most 127 pairs and a terminating 0; the caller frees it
 * with free(). Unset when memory runs out. */
uint16_t* SearchDataMakeSortKey(const SearchData* data);
/* Compares two sort keys value by value; a key that is a prefix of another comes first. */
int SearchSortKeyCompare(const uint16_t* a, const uint16_t* b);

#ifdef __cplusplus
}
#endif

#endif
