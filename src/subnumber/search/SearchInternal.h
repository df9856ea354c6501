#ifndef KVN_SUBNUMBER_SEARCH_SEARCHINTERNAL_H
#define KVN_SUBNUMBER_SEARCH_SEARCHINTERNAL_H
/* Helpers shared by the engine's sources; not part of its interface. */

#include "subnumber/search/PinYinTable.h"
#include "subnumber/search/SearchAssert.h"
#include "subnumber/search/SearchTree.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The readings of one name unit. */
typedef struct UnitReadings {
    uint16_t unit;
    uint16_t folded;
    uint16_t count;
    uint16_t readings[PINYIN_MAX_READINGS];
} UnitReadings;

enum {
    /* A name match makes at most this many nodes (12,544 blocks of 126) unless the tree is
     * set otherwise; one that would need more counts as no match. A bound on its work, not
     * on memory: a text far longer than the name's letters would otherwise try every way
     * through it. */
    SEARCH_MATCH_NODE_LIMIT = 12544 * 126,
    /* Letter pairs: a unit's class is its letter (a..z, capitals folded), its digit, or one
     * class for everything else. */
    SEARCH_UNIT_CLASSES = 37,
    SEARCH_PAIR_CODES = SEARCH_UNIT_CLASSES * SEARCH_UNIT_CLASSES,
    SEARCH_PAIR_WORDS = (SEARCH_PAIR_CODES + 63) / 64
};

typedef struct SearchEntryFacts {
    UnitReadings* pUnits;  /* nameLen readings, right after the facts */
    uint16_t* pSortKey;    /* as SearchDataMakeSortKey makes it */
    /* Every pair of classes the first two typed units (both below U+0100) of a match can
     * meet: the initial of a reading and its second letter, or an initial and an initial of
     * the name's next unit (before and after skipping units that are neither letter nor
     * digit nor have a reading). Sorted, each once. */
    uint16_t* pPairs;
    int64_t pairCount;
    size_t phoneLen;       /* units of the phone text */
    uint64_t phoneUnits;   /* bit (unit % 64) of every unit of the phone text */
    uint64_t phonePairs[2]; /* SearchPhonePairBit of every two neighbouring units of the phone text */
    uint64_t keyPrefix;    /* the sort key's first four values, big end first, 0 past its end */
    uint32_t keyRank;      /* the place of its sort key among the tree's (equal keys alike), while
                              the tree's cache stands */
} SearchEntryFacts;

/* One entry's phone facts, in the order of list 37. */
typedef struct SearchPhoneFacts {
    SearchData* pData;
    uint64_t units;
    uint64_t pairs[2];
} SearchPhoneFacts;

typedef struct SearchTreeCache {
    SearchPhoneFacts* pPhones;  /* every entry of list 37 */
    int64_t count;
} SearchTreeCache;

/* The tree's memory (a tree of unset takes the C library's): as realloc, as malloc, and free. */
void* SearchRealloc(const SearchTree* tree, void* block, size_t size);
void* SearchAlloc(const SearchTree* tree, size_t size);
void SearchFree(const SearchTree* tree, void* block);

/* Drops the tree's cache (an entry came or went). */
void SearchTreeDropCache(SearchTree* tree);

/* The bit of two neighbouring phone units: one of its own for two digits, shared otherwise. */
static inline int SearchPhonePairBit(uint16_t a, uint16_t b) {
    if (a >= '0' && a <= '9' && b >= '0' && b <= '9') return (a - '0') * 10 + (b - '0');
    return 100 + (int)((a * 7u + b) % 28u);
}

/* The class of a unit (a folded name unit or a normalised typed unit) for letter pairs. */
static inline int SearchUnitClass(uint16_t unit) {
    if (unit >= 'A' && unit <= 'Z') return unit - 'A';
    if (unit >= 'a' && unit <= 'z') return unit - 'a';
    if (unit >= '0' && unit <= '9') return 26 + (unit - '0');
    return 36;
}

/* Works out and keeps the entry's facts (in the room SearchDataCreate leaves after the
 * entry, the readings after them); 0 when memory runs out. */
int SearchEntryMakeFacts(const SearchTree* tree, SearchData* data);
/* SearchDataMakeSortKey with the tree's memory. */
uint16_t* SearchMakeSortKey(const SearchTree* tree, const SearchData* data);
/* Frees the tree's work areas of the matching. */
void SearchTreeFreeWork(SearchTree* tree);

/* The element at 0 <= index < size, without the range check of GetValue (hot loops). */
static inline int64_t SearchArrayAt(const Array* array, int64_t index) {
    SEARCH_ASSERT(index >= 0 && index < array->size);
    return array->pIndexData[index / ARRAY_CHUNK_ELEMENTS][index % ARRAY_CHUNK_ELEMENTS];
}
/* The entry at 0 <= index < size of a list of entry pointers. */
static inline SearchData* SearchDataAt(const Array* list, int64_t index) {
    return (SearchData*)(intptr_t)SearchArrayAt(list, index);
}
/* The index of the first entry of a list whose id is not below `id`. */
int64_t SearchListLowerBound(const Array* list, int64_t id);
/* A new entry, or a parsed search text: blanks removed from the name, the phone text
 * copied with a terminator, room for the facts and the name's readings kept right after
 * it (read with the entry while a search scans). Unset when memory runs out. */
SearchData* SearchDataCreate(const SearchTree* tree, int64_t id, const uint16_t* name, size_t nameLen, const uint16_t* phone,
                             size_t phoneLen);
void SearchDataFree(const SearchTree* tree, SearchData* data);
/* The list of a character without readings, by its folded code. */
int SearchListForFolded(uint16_t folded);
/* Sets how many nodes a name match of the tree makes before it remembers the states it
 * found dead (4,096 by default; results never depend on it); answers the previous value. */
int64_t SearchSetDeadStateThreshold(SearchTree* tree, int64_t nodes);
/* Sets how many nodes a name match of the tree may make (SEARCH_MATCH_NODE_LIMIT by
 * default); answers the previous value. Tests lower it to reach the bound with short texts. */
int64_t SearchSetNodeLimit(SearchTree* tree, int64_t nodes);
/* Turns the letter-pair test of the tree's searches on or off (on by default; results
 * never depend on it); answers the previous setting. */
int SearchSetPairFilter(SearchTree* tree, int on);

#ifdef __cplusplus
}
#endif

#endif
