#include "subnumber/search/SearchTree.h"

#include "subnumber/search/SearchInternal.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* ---- Process-wide work areas -------------------------------------------------------- */

typedef struct MatchNode {
    int64_t code; /* character index * 64 + reading index * 8 + letter position */
    int64_t depth;
    struct MatchNode* pParent;
} MatchNode;

enum { MATCH_NODES_PER_BLOCK = 126 };

/* The readings of one unit, looked up once per match. */
typedef struct UnitReadings {
    uint16_t unit;
    uint16_t folded;
    uint16_t count;
    uint16_t readings[PINYIN_MAX_READINGS];
} UnitReadings;

/* One unit of the search text, ready for comparison. */
typedef struct TextUnit {
    uint16_t unit;       /* as typed */
    uint16_t normalized; /* lower-cased, then translated */
    uint16_t count;      /* its readings as a name character */
    uint16_t alnum;      /* its folded code is an ASCII letter or digit */
    uint16_t reading0;   /* its first reading, when it has one */
    uint16_t folded;
} TextUnit;

/* A buffer that grows and is kept between calls. */
typedef struct SearchBuffer {
    void* data;
    size_t capacity; /* in elements */
} SearchBuffer;

/* Match states (node code and depth) whose every continuation has failed, so that a
 * state reached again along another chain is not explored again. A name of polyphones
 * sharing their initials ("那那那...") otherwise takes time exponential in the text's
 * length. Open addressing; key 0 marks a free slot. */
typedef struct MatchStateSet {
    uint64_t* slots;
    size_t capacity; /* a power of two, or 0 */
    size_t count;
} MatchStateSet;

static Array MatchNodePool;        /* blocks of MATCH_NODES_PER_BLOCK nodes */
static int64_t MatchNodeCapacity;  /* nodes in the pool */
static SearchBuffer WorkStack;     /* MatchNode pointers */
static SearchBuffer FailureTable;  /* size_t */
static SearchBuffer NameUnits;     /* UnitReadings of the name being matched */
static SearchBuffer TextUnits;     /* TextUnit of the search text */
static MatchStateSet DeadStates;   /* states explored without a match in the current match */

static uint8_t SyllableLength[PINYIN_SYLLABLE_COUNT];

static void SearchRelease(SearchBuffer* buffer) {
    free(buffer->data);
    buffer->data = NULL;
    buffer->capacity = 0;
}

void SearchTreeFreeWorkAreas(void) {
    if (MatchNodePool.Reset) {
        for (int64_t i = 0; i < MatchNodePool.size; ++i)
            free((void*)(intptr_t)MatchNodePool.GetValue(&MatchNodePool, i));
        MatchNodePool.Reset(&MatchNodePool);
    }
    MatchNodeCapacity = 0;
    SearchRelease(&WorkStack);
    SearchRelease(&FailureTable);
    SearchRelease(&NameUnits);
    SearchRelease(&TextUnits);
    free(DeadStates.slots);
    DeadStates.slots = NULL;
    DeadStates.capacity = 0;
    DeadStates.count = 0;
}

static void SearchExitCleanup(void) {
    SearchTreeFreeWorkAreas();
    PinYinFreeMultiTable();
}

void SearchRegisterExitCleanup(void) {
    static int registered = 0;
    if (registered) return;
    registered = 1;
    ArrayInit(&MatchNodePool);
    for (int i = 0; i < PINYIN_SYLLABLE_COUNT; ++i) SyllableLength[i] = (uint8_t)strlen(PinYinSyllables[i]);
    atexit(SearchExitCleanup);
}

/* Grows a buffer to hold at least `count` elements; 0 when memory runs out (the
 * buffer stays as it was). */
static int SearchReserve(SearchBuffer* buffer, size_t count, size_t elementSize) {
    if (count <= buffer->capacity) return 1;
    size_t wanted = buffer->capacity ? buffer->capacity : 16;
    while (wanted < count) wanted *= 2;
    if (wanted > SIZE_MAX / elementSize) return 0;
    void* grown = realloc(buffer->data, wanted * elementSize);
    if (!grown) return 0;
    buffer->data = grown;
    buffer->capacity = wanted;
    return 1;
}

/* Node k of the current match, adding a block when k reaches the capacity. */
static MatchNode* MatchNodeAt(int64_t k) {
    if (k >= MatchNodeCapacity) {
        MatchNode* block = malloc(MATCH_NODES_PER_BLOCK * sizeof(MatchNode));
        if (!block) return NULL;
        if (!MatchNodePool.Append(&MatchNodePool, (int64_t)(intptr_t)block)) {
            free(block);
            return NULL;
        }
        MatchNodeCapacity += MATCH_NODES_PER_BLOCK;
    }
    MatchNode* block = (MatchNode*)(intptr_t)SearchArrayAt(&MatchNodePool, k / MATCH_NODES_PER_BLOCK);
    return &block[k % MATCH_NODES_PER_BLOCK];
}

/* ---- Letter comparison --------------------------------------------------------------- */

static uint16_t SearchNormalize(const SearchTree* tree, uint16_t unit) {
    if (unit >= 'A' && unit <= 'Z') unit = (uint16_t)(unit + ('a' - 'A'));
    if (tree->iMatchFunc && unit >= 'a' && unit <= 'z') unit = tree->iMatchFunc[unit - 'a'];
    return unit;
}

static int SearchIsAsciiAlnum(uint16_t unit) {
    return (unit >= '0' && unit <= '9') || (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z');
}

/* Letter p of reading r of a name character against a typed unit. */
static int PinYinMatchLetter(const SearchTree* tree, const UnitReadings* name, int r, int p, const TextUnit* c) {
    if (c->unit >= 256) {
        /* A typed character compares with the whole name character, whatever the reading.
         * A character without readings is one letter long, so it cannot match twice. */
        return (p == 0 || name->count > 0) && SearchNormalize(tree, name->folded) == c->normalized;
    }
    if (name->count == 0 && r == 0 && p == 0) return SearchNormalize(tree, name->folded) == c->normalized;
    if (r >= name->count) return 0;
    uint16_t syllable = name->readings[r];
    if (p >= SyllableLength[syllable]) return 0;
    return SearchNormalize(tree, (uint16_t)PinYinSyllables[syllable][p]) == c->normalized;
}

static void SearchPrepareUnit(const SearchTree* tree, uint16_t unit, TextUnit* out) {
    uint16_t readings[PINYIN_MAX_READINGS];
    out->unit = unit;
    out->normalized = SearchNormalize(tree, unit);
    out->count = (uint16_t)PinYinGetReadings(unit, &out->folded, readings);
    out->reading0 = out->count > 0 ? readings[0] : 0;
    out->alnum = (uint16_t)SearchIsAsciiAlnum(out->folded);
}

/* The search text's units in the work area; unset when memory runs out. */
static const TextUnit* SearchPrepareText(const SearchTree* tree, const SearchData* text) {
    size_t m = (size_t)text->nameLen;
    if (!SearchReserve(&TextUnits, m ? m : 1, sizeof(TextUnit))) return NULL;
    TextUnit* units = TextUnits.data;
    for (size_t k = 0; k < m; ++k) SearchPrepareUnit(tree, text->pName[k], &units[k]);
    return units;
}

static int SearchPrepareName(const SearchData* entry) {
    size_t n = (size_t)entry->nameLen;
    if (!SearchReserve(&NameUnits, n, sizeof(UnitReadings))) return 0;
    for (size_t i = 0; i < n; ++i) {
        UnitReadings* u = &((UnitReadings*)NameUnits.data)[i];
        u->unit = entry->pName[i];
        u->count = (uint16_t)PinYinGetReadings(u->unit, &u->folded, u->readings);
    }
    return 1;
}

/* ---- Name match ---------------------------------------------------------------------- */

/* Nodes a match makes before it starts remembering dead states: ordinary names never
 * get there, so they pay nothing for it. */
static int64_t MatchStatesAfterNodes = 4096;

int64_t SearchSetDeadStateThreshold(int64_t nodes) {
    int64_t previous = MatchStatesAfterNodes;
    MatchStatesAfterNodes = nodes;
    return previous;
}

static size_t MatchStateSlot(const MatchStateSet* set, uint64_t key) {
    uint64_t hash = key * UINT64_C(0x9E3779B97F4A7C15);
    return (size_t)(hash ^ hash >> 32) & (set->capacity - 1);
}

static int MatchStateKnown(const MatchStateSet* set, uint64_t key) {
    if (set->count == 0) return 0;
    for (size_t slot = MatchStateSlot(set, key);; slot = (slot + 1) & (set->capacity - 1)) {
        if (set->slots[slot] == key) return 1;
        if (set->slots[slot] == 0) return 0;
    }
}

/* Adds a key (not yet in the set); 0 when memory runs out. */
static int MatchStateAdd(MatchStateSet* set, uint64_t key) {
    if ((set->count + 1) * 2 > set->capacity) {
        size_t capacity = set->capacity ? set->capacity * 2 : 1024;
        if (capacity > SIZE_MAX / sizeof(uint64_t)) return 0;
        uint64_t* slots = calloc(capacity, sizeof(uint64_t));
        if (!slots) return 0;
        MatchStateSet grown = {slots, capacity, 0};
        for (size_t i = 0; i < set->capacity; ++i)
            if (set->slots[i]) {
                size_t slot = MatchStateSlot(&grown, set->slots[i]);
                while (slots[slot]) slot = (slot + 1) & (capacity - 1);
                slots[slot] = set->slots[i];
            }
        grown.count = set->count;
        free(set->slots);
        *set = grown;
    }
    size_t slot = MatchStateSlot(set, key);
    while (set->slots[slot]) slot = (slot + 1) & (set->capacity - 1);
    set->slots[slot] = key;
    set->count++;
    return 1;
}

static void MatchStateClear(MatchStateSet* set) {
    if (set->count == 0) return;
    memset(set->slots, 0, set->capacity * sizeof(uint64_t));
    set->count = 0;
}

/* What the search below a node depends on: its code and depth, never its parents. A
 * state met again after its first exploration has therefore no match below it either.
 * Unique while code < n * 64 and depth <= m; never 0 (depth >= 1). */
typedef struct MatchStates {
    int active;     /* remembering, once the match made MatchStatesAfterNodes nodes */
    int usable;     /* the keys fit 64 bits */
    uint64_t stride; /* m + 1 */
} MatchStates;

static uint64_t MatchStateKey(const MatchStates* states, int64_t code, int64_t depth) {
    return (uint64_t)code * states->stride + (uint64_t)depth;
}

/* A state explored before in this match (it leads to no match). */
static int MatchStateDead(const MatchStates* states, int64_t code, int64_t depth) {
    return states->active && MatchStateKnown(&DeadStates, MatchStateKey(states, code, depth));
}

static int SearchPush(size_t* top, MatchNode* node) {
    if (!SearchReserve(&WorkStack, *top + 1, sizeof(MatchNode*))) return 0;
    ((MatchNode**)WorkStack.data)[(*top)++] = node;
    return 1;
}

#define CODE_POSITION(code) ((code) / 64)
#define CODE_READING(code) ((int)(((code) / 8) % 8))
#define CODE_LETTER(code) ((int)((code) % 8))

/* Pushes (j, r, 0) for every reading r of name unit j whose first letter matches c,
 * reading 0 first, so the highest matching reading ends on top. */
static int SearchPushReadings(const SearchTree* tree, int64_t j, const TextUnit* c, int64_t depth, MatchNode* parent,
                              int firstOnly, const MatchStates* states, int64_t* nodes, size_t* top) {
    const UnitReadings* name = &((const UnitReadings*)NameUnits.data)[j];
    int readings = name->count > 0 ? name->count : 1;
    for (int r = 0; r < readings; ++r) {
        if (!PinYinMatchLetter(tree, name, r, 0, c)) continue;
        if (MatchStateDead(states, j * 64 + r * 8, depth)) continue;
        MatchNode* node = MatchNodeAt((*nodes)++);
        if (!node) return 0;
        node->code = j * 64 + r * 8;
        node->depth = depth;
        node->pParent = parent;
        if (!SearchPush(top, node)) return 0;
        if (firstOnly) break;
    }
    return 1;
}

static int32_t SearchScore(const MatchNode* match, int64_t n) {
    int64_t end = CODE_POSITION(match->code);
    int full = 1;
    int64_t lastPosition = -1;
    const MatchNode* first = match;
    for (const MatchNode* node = match; node; node = node->pParent) {
        first = node;
        int64_t position = CODE_POSITION(node->code);
        if (position == lastPosition) continue;
        lastPosition = position;
        const UnitReadings* name = &((const UnitReadings*)NameUnits.data)[position];
        int r = CODE_READING(node->code);
        if (name->count > 0 && r < name->count && CODE_LETTER(node->code) + 1 < SyllableLength[name->readings[r]])
            full = 0;
    }
    int64_t start = CODE_POSITION(first->code);
    uint32_t whole = start == 0 && end == n - 1;
    uint32_t score = (uint32_t)(start < 255 ? start : 255) << 24 | (uint32_t)(end < 255 ? end : 255) << 16 |
                     (whole && full) << 8 | whole;
    return (int32_t)score;
}

static int32_t SearchMatchChain(SearchTree* tree, const SearchData* entry, const TextUnit* s, int64_t m, int trace) {
    if (trace) tree->iMatchTrace.Reset(&tree->iMatchTrace);
    int64_t n = entry->nameLen;
    if (n == 0 || m == 0 || !SearchPrepareName(entry)) return SEARCH_NO_MATCH;

    const UnitReadings* names = NameUnits.data;
    MatchStates states = {0, (uint64_t)n <= UINT64_MAX / 64 / ((uint64_t)m + 1), (uint64_t)m + 1};
    int64_t nodes = 0;
    size_t top = 0;
    for (int64_t i = n - 1; i >= 0; --i)
        if (!SearchPushReadings(tree, i, &s[0], 1, NULL, m == 1, &states, &nodes, &top)) return SEARCH_NO_MATCH;

    MatchNode* match = NULL;
    while (top > 0) {
        MatchNode** stack = WorkStack.data;
        MatchNode* node = stack[top - 1];
        int64_t d = node->depth;
        if (d == m) {
            match = node;
            break;
        }
        if (!states.active && states.usable && nodes >= MatchStatesAfterNodes) states.active = 1;
        if (states.active) {
            if (MatchStateDead(&states, node->code, d)) {
                top--;
                continue;
            }
            if (!MatchStateAdd(&DeadStates, MatchStateKey(&states, node->code, d))) return SEARCH_NO_MATCH;
        }
        int64_t i = CODE_POSITION(node->code);
        int r = CODE_READING(node->code);
        int p = CODE_LETTER(node->code);
        const TextUnit* c = &s[d];
        int skip = 1;
        if (c->count == 0) {
            if (PinYinMatchLetter(tree, &names[i], r, p + 1, c) && !MatchStateDead(&states, node->code + 1, d + 1)) {
                MatchNode* next = MatchNodeAt(nodes++);
                if (!next) return SEARCH_NO_MATCH;
                next->code = node->code + 1;
                next->depth = d + 1;
                next->pParent = node;
                stack[top - 1] = next;
            } else {
                top--;
            }
            skip = c->alnum;
        } else {
            top--;
        }
        int64_t j = i + 1;
        while (skip && j < n && names[j].count == 0 && !SearchIsAsciiAlnum(names[j].folded)) j++;
        if (j < n && !SearchPushReadings(tree, j, c, d + 1, node, 0, &states, &nodes, &top)) return SEARCH_NO_MATCH;
    }
    if (!match) return SEARCH_NO_MATCH;
    if (trace)
        for (const MatchNode* node = match; node; node = node->pParent)
            tree->iMatchTrace.Append(&tree->iMatchTrace, node->code);
    return SearchScore(match, n);
}

static int32_t SearchMatchUnits(SearchTree* tree, const SearchData* entry, const TextUnit* s, int64_t m, int trace) {
    int32_t score = SearchMatchChain(tree, entry, s, m, trace);
    MatchStateClear(&DeadStates);
    return score;
}

int32_t SearchTreeMatchName(SearchTree* tree, const SearchData* entry, const SearchData* text, int trace) {
    const TextUnit* s = SearchPrepareText(tree, text);
    if (!s) {
        if (trace) tree->iMatchTrace.Reset(&tree->iMatchTrace);
        return SEARCH_NO_MATCH;
    }
    return SearchMatchUnits(tree, entry, s, text->nameLen, trace);
}

void SearchTreeSetMatchFunc(SearchTree* tree, const uint16_t* translation, size_t length) {
    free(tree->iMatchFunc);
    tree->iMatchFunc = NULL;
    if (!translation || length < SEARCH_MATCH_FUNC_UNITS) return;
    tree->iMatchFunc = malloc(SEARCH_MATCH_FUNC_UNITS * sizeof(uint16_t));
    if (tree->iMatchFunc) memcpy(tree->iMatchFunc, translation, SEARCH_MATCH_FUNC_UNITS * sizeof(uint16_t));
}

/* ---- Sort keys ------------------------------------------------------------------------ */

uint16_t* SearchDataMakeSortKey(const SearchData* data) {
    int64_t units = data->nameLen < SEARCH_SORT_KEY_UNITS ? data->nameLen : SEARCH_SORT_KEY_UNITS;
    uint16_t* key = malloc((size_t)(units > 0 ? units * 2 + 1 : 3) * sizeof(uint16_t));
    if (!key) return NULL;
    if (units == 0) {
        key[0] = 0xFFFF;
        key[1] = 0xFFFF;
        key[2] = 0;
        return key;
    }
    for (int64_t i = 0; i < units; ++i) {
        uint16_t folded;
        uint16_t readings[PINYIN_MAX_READINGS];
        if (PinYinGetReadings(data->pName[i], &folded, readings) > 0) {
            key[2 * i] = PinYinSyllableRank[readings[0]];
            key[2 * i + 1] = folded;
        } else {
            key[2 * i] = 0xFFFF;
            key[2 * i + 1] = (uint16_t)(folded | 0xFF00);
        }
    }
    key[2 * units] = 0;
    return key;
}

int SearchSortKeyCompare(const uint16_t* a, const uint16_t* b) {
    size_t i = 0;
    while (a[i] == b[i] && a[i] != 0) ++i;
    return a[i] < b[i] ? -1 : a[i] > b[i] ? 1 : 0;
}

/* ---- Search ------------------------------------------------------------------------- */

typedef struct SearchHit {
    SearchData* pData;
    uint8_t fullSyllables;
    uint8_t wholeName;
    uint8_t start;
    uint8_t end;
    uint16_t* pSortKey; /* built when a comparison first needs it */
    int64_t order;      /* place in the scanned list: hits equal in all else keep it */
    int keyFailed;
} SearchHit;

static const uint16_t* SearchHitSortKey(SearchHit* hit) {
    static const uint16_t none[] = {0xFFFF, 0xFFFF, 0};
    if (!hit->pSortKey && !hit->keyFailed) {
        hit->pSortKey = SearchDataMakeSortKey(hit->pData);
        hit->keyFailed = hit->pSortKey == NULL;
    }
    return hit->pSortKey ? hit->pSortKey : none;
}

static int SearchHitCompare(const void* left, const void* right) {
    SearchHit* a = (SearchHit*)left;
    SearchHit* b = (SearchHit*)right;
    if (a->fullSyllables != b->fullSyllables) return a->fullSyllables > b->fullSyllables ? -1 : 1;
    if (a->wholeName != b->wholeName) return a->wholeName > b->wholeName ? -1 : 1;
    if (a->start != b->start) return a->start < b->start ? -1 : 1;
    if (a->end != b->end) return a->end > b->end ? -1 : 1;
    int byKey = SearchSortKeyCompare(SearchHitSortKey(a), SearchHitSortKey(b));
    if (byKey != 0) return byKey;
    return a->order < b->order ? -1 : a->order > b->order ? 1 : 0;
}

static int SearchIdCompare(const void* left, const void* right) {
    int64_t a = (*(SearchData* const*)left)->id;
    int64_t b = (*(SearchData* const*)right)->id;
    return a < b ? -1 : a > b;
}

/* The entries of the candidate ids, by id, each once; unset when memory runs out. */
static SearchData** SearchResolveCandidates(const SearchTree* tree, const Array* candidates, int64_t* count) {
    *count = 0;
    SearchData** entries = malloc((size_t)(candidates->size > 0 ? candidates->size : 1) * sizeof(SearchData*));
    if (!entries) return NULL;
    for (int64_t i = 0; i < candidates->size; ++i) {
        SearchData* data = SearchTreeFindData(tree, candidates->GetValue(candidates, i));
        if (data) entries[(*count)++] = data;
    }
    qsort(entries, (size_t)*count, sizeof(SearchData*), SearchIdCompare);
    int64_t kept = 0;
    for (int64_t i = 0; i < *count; ++i)
        if (kept == 0 || entries[kept - 1] != entries[i]) entries[kept++] = entries[i];
    *count = kept;
    return entries;
}

static size_t SearchUnitLength(const uint16_t* text) {
    size_t length = 0;
    if (text)
        while (text[length]) ++length;
    return length;
}

/* The search text for phone numbers: capitals lowered, letters translated. */
static uint16_t* SearchPhonePattern(const SearchTree* tree, const uint16_t* text, size_t length) {
    uint16_t* pattern = malloc((length ? length : 1) * sizeof(uint16_t));
    if (!pattern) return NULL;
    for (size_t i = 0; i < length; ++i) pattern[i] = SearchNormalize(tree, text[i]);
    return pattern;
}

static int SearchPrepareFailure(const uint16_t* pattern, size_t length) {
    if (!SearchReserve(&FailureTable, length, sizeof(size_t))) return 0;
    size_t* failure = FailureTable.data;
    failure[0] = 0;
    size_t k = 0;
    for (size_t i = 1; i < length; ++i) {
        while (k > 0 && pattern[i] != pattern[k]) k = failure[k - 1];
        if (pattern[i] == pattern[k]) ++k;
        failure[i] = k;
    }
    return 1;
}

/* The first place of the pattern in the text (Knuth-Morris-Pratt over the prepared
 * failure table), or -1. */
static int64_t SearchFindPattern(const uint16_t* text, size_t textLength, const uint16_t* pattern, size_t length) {
    const size_t* failure = FailureTable.data;
    size_t k = 0;
    for (size_t i = 0; i < textLength; ++i) {
        while (k > 0 && text[i] != pattern[k]) k = failure[k - 1];
        if (text[i] == pattern[k]) ++k;
        if (k == length) return (int64_t)(i + 1 - length);
    }
    return -1;
}

static void SearchPhoneHits(SearchTree* tree, const uint16_t* text, size_t length, const SearchHit* hits,
                            int64_t hitCount, Array* phoneHits) {
    if (length == 0) return;
    uint16_t* pattern = SearchPhonePattern(tree, text, length);
    if (!pattern) return;
    if (SearchPrepareFailure(pattern, length)) {
        const Array* all = &tree->iCachedHits[SEARCH_LIST_ALL];
        int64_t h = 0; /* hits are in ascending id order, as is list 37 */
        for (int64_t i = 0; i < all->size; ++i) {
            SearchData* data = SearchDataAt(all, i);
            while (h < hitCount && hits[h].pData->id < data->id) ++h;
            if (h < hitCount && hits[h].pData == data) continue;
            size_t phoneLength = SearchUnitLength(data->pPhone);
            if (phoneLength < length) continue;
            if (SearchFindPattern(data->pPhone, phoneLength, pattern, length) >= 0)
                phoneHits->Append(phoneHits, data->id);
        }
    }
    free(pattern);
}

/* The list a search scans for its first unit. */
static const Array* SearchTreePickHits(const SearchTree* tree, const TextUnit* first) {
    if (first->count > 0) return &tree->iCachedHits[PinYinSyllables[first->reading0][0] - 'a'];
    if (first->folded >= '0' && first->folded <= '9' && tree->iMatchFunc) return &tree->iCachedHits[SEARCH_LIST_ALL];
    return &tree->iCachedHits[SearchListForFolded(first->folded)];
}

void SearchTreeSearch(SearchTree* tree, const uint16_t* text, size_t length, const Array* candidates,
                      Array* nameHits, Array* phoneHits) {
    SearchDataFree(tree->iCurSeachData);
    tree->iCurSeachData = SearchDataCreate(0, text, length, NULL, 0);
    if (!tree->iCurSeachData) return;
    int empty = !text || length == 0;
    int64_t m = tree->iCurSeachData->nameLen;
    if (!empty && m == 0) return; /* blanks only */

    const TextUnit* s = NULL;
    if (!empty) {
        s = SearchPrepareText(tree, tree->iCurSeachData);
        if (!s) return;
    }
    SearchData** scanned = NULL;
    int64_t scanCount = 0;
    const Array* list = NULL;
    if (candidates) {
        scanned = SearchResolveCandidates(tree, candidates, &scanCount);
        if (!scanned) return;
    } else {
        list = empty ? &tree->iCachedHits[SEARCH_LIST_ALL] : SearchTreePickHits(tree, &s[0]);
        scanCount = list->size;
    }

    SearchHit* hits = malloc((size_t)(scanCount > 0 ? scanCount : 1) * sizeof(SearchHit));
    if (!hits) {
        free(scanned);
        return;
    }
    int64_t hitCount = 0;
    for (int64_t i = 0; i < scanCount; ++i) {
        SearchData* data = scanned ? scanned[i] : SearchDataAt(list, i);
        uint32_t score = 0;
        if (!empty) {
            int32_t result = SearchMatchUnits(tree, data, s, m, 0);
            if (result == SEARCH_NO_MATCH) continue;
            score = (uint32_t)result;
        }
        SearchHit* hit = &hits[hitCount];
        hit->pData = data;
        hit->start = (uint8_t)(score >> 24);
        hit->end = (uint8_t)(score >> 16);
        hit->fullSyllables = (uint8_t)((score >> 8) & 1);
        hit->wholeName = (uint8_t)(score & 1);
        hit->pSortKey = NULL;
        hit->keyFailed = 0;
        hit->order = hitCount;
        hitCount++;
    }
    free(scanned);

    if (phoneHits && !empty) SearchPhoneHits(tree, text, length, hits, hitCount, phoneHits);

    qsort(hits, (size_t)hitCount, sizeof(SearchHit), SearchHitCompare);
    for (int64_t i = 0; i < hitCount; ++i) {
        if (nameHits) nameHits->Append(nameHits, hits[i].pData->id);
        free(hits[i].pSortKey);
    }
    free(hits);
}

/* ---- Spelling and phone match --------------------------------------------------------- */

typedef struct SearchWriter {
    uint16_t* output;
    size_t capacity;
    size_t length;
} SearchWriter;

static void SearchWrite(SearchWriter* writer, uint16_t unit) {
    if (writer->length + 1 < writer->capacity) writer->output[writer->length] = unit;
    writer->length++;
}

static void SearchWriterEnd(SearchWriter* writer) {
    if (writer->capacity == 0) return;
    size_t end = writer->length < writer->capacity ? writer->length : writer->capacity - 1;
    writer->output[end] = 0;
}

int SearchTreeGetPinYin(SearchTree* tree, int64_t id, uint16_t* output, size_t capacity, Array* positions) {
    if (positions) positions->Reset(positions);
    const SearchData* entry = SearchTreeFindData(tree, id);
    if (!entry) return 0;
    const Array* trace = &tree->iMatchTrace;
    tree->iMatchTrace.Reset(&tree->iMatchTrace);
    if (tree->iCurSeachData && tree->iCurSeachData->nameLen > 0)
        SearchTreeMatchName(tree, entry, tree->iCurSeachData, 1);

    SearchWriter writer = {output, output ? capacity : 0, 0};
    int64_t next = trace->size - 1; /* the trace holds the first matched letter last */
    for (int64_t i = 0; i < entry->nameLen; ++i) {
        uint16_t folded;
        uint16_t readings[PINYIN_MAX_READINGS];
        int count = PinYinGetReadings(entry->pName[i], &folded, readings);
        int64_t j = (int64_t)writer.length;
        if (count > 0) {
            int reading = 0;
            while (next >= 0) {
                int64_t code = trace->GetValue(trace, next);
                if (CODE_POSITION(code) != i || CODE_READING(code) >= count) break;
                if (positions) positions->Append(positions, j + CODE_LETTER(code));
                reading = CODE_READING(code);
                next--;
            }
            const char* syllable = PinYinSyllables[readings[reading]];
            for (int k = 0; syllable[k]; ++k)
                SearchWrite(&writer, (uint16_t)(k == 0 ? syllable[k] - ('a' - 'A') : syllable[k]));
        } else {
            if (next >= 0) {
                int64_t code = trace->GetValue(trace, next);
                if (CODE_POSITION(code) == i && CODE_READING(code) == 0) {
                    if (positions) positions->Append(positions, j);
                    next--;
                }
            }
            SearchWrite(&writer, folded);
        }
    }
    SearchWriterEnd(&writer);
    return 1;
}

int SearchTreeGetPhoneMatch(SearchTree* tree, int64_t id, uint16_t* output, size_t capacity, Array* positions) {
    if (positions) positions->Reset(positions);
    const SearchData* entry = SearchTreeFindData(tree, id);
    if (!entry) return 0;
    size_t phoneLength = SearchUnitLength(entry->pPhone);
    SearchWriter writer = {output, output ? capacity : 0, 0};
    for (size_t i = 0; i < phoneLength; ++i) SearchWrite(&writer, entry->pPhone[i]);
    SearchWriterEnd(&writer);

    const SearchData* text = tree->iCurSeachData;
    if (!text || text->nameLen == 0 || phoneLength < (size_t)text->nameLen || !positions) return 1;
    size_t length = (size_t)text->nameLen;
    uint16_t* pattern = SearchPhonePattern(tree, text->pName, length);
    if (!pattern) return 1;
    if (SearchPrepareFailure(pattern, length)) {
        int64_t at = SearchFindPattern(entry->pPhone, phoneLength, pattern, length);
        for (size_t k = 0; at >= 0 && k < length; ++k) positions->Append(positions, at + (int64_t)k);
    }
    free(pattern);
    return 1;
}
