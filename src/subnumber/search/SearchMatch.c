#include "subnumber/search/SearchTree.h"

#include "subnumber/search/SearchInternal.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* ---- Work areas ---------------------------------------------------------------------- */

typedef struct MatchNode {
    int64_t code; /* character index * 64 + reading index * 8 + letter position */
    int64_t depth;
    struct MatchNode* pParent;
} MatchNode;

enum { MATCH_NODES_PER_BLOCK = 126 };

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

/* A tree's work areas: kept from one search to the next, so a search neither maps nor
 * faults in fresh memory every time. */
typedef struct SearchWork {
    SearchBuffer nodeBlocks;     /* MatchNode blocks of MATCH_NODES_PER_BLOCK nodes */
    size_t nodeBlockCount;
    int64_t nodeCapacity;        /* nodes in the blocks */
    SearchBuffer stack;          /* MatchNode pointers */
    SearchBuffer failure;        /* size_t */
    SearchBuffer nameUnits;      /* UnitReadings of a name matched without facts */
    SearchBuffer skipTargets;    /* int64_t per name unit: where a skip from before it lands */
    SearchBuffer textUnits;      /* TextUnit of the search text */
    MatchStateSet deadStates;    /* states explored without a match in the current match */
    SearchBuffer hits;           /* SearchHit */
    SearchBuffer sortOrder;      /* uint32_t, twice the hits */
    SearchBuffer sortWords;      /* uint64_t, twice the hits */
    SearchBuffer sortedHits;     /* SearchHit */
    SearchBuffer pairCandidates; /* SearchData pointers */
} SearchWork;

/* One name match: the tree, its work areas and the readings of the name being matched. */
typedef struct MatchContext {
    SearchTree* tree;
    SearchWork* work;
    const UnitReadings* names;
    int overLimit; /* the match wanted more than the tree's iNodeLimit nodes */
} MatchContext;

static void SearchRelease(const SearchTree* tree, SearchBuffer* buffer) {
    SearchFree(tree, buffer->data);
    buffer->data = NULL;
    buffer->capacity = 0;
}

void SearchTreeFreeWork(SearchTree* tree) {
    SearchWork* work = tree->iWork;
    if (!work) return;
    MatchNode** blocks = work->nodeBlocks.data;
    for (size_t i = 0; i < work->nodeBlockCount; ++i) SearchFree(tree, blocks[i]);
    SearchRelease(tree, &work->nodeBlocks);
    SearchRelease(tree, &work->stack);
    SearchRelease(tree, &work->failure);
    SearchRelease(tree, &work->nameUnits);
    SearchRelease(tree, &work->skipTargets);
    SearchRelease(tree, &work->textUnits);
    SearchRelease(tree, &work->hits);
    SearchRelease(tree, &work->sortOrder);
    SearchRelease(tree, &work->sortWords);
    SearchRelease(tree, &work->sortedHits);
    SearchRelease(tree, &work->pairCandidates);
    SearchFree(tree, work->deadStates.slots);
    SearchFree(tree, work);
    tree->iWork = NULL;
}

/* The tree's work areas, made the first time; unset when memory runs out. */
static SearchWork* SearchTreeWork(SearchTree* tree) {
    if (!tree->iWork) {
        tree->iWork = SearchAlloc(tree, sizeof(SearchWork));
        if (tree->iWork) memset(tree->iWork, 0, sizeof(SearchWork));
    }
    return tree->iWork;
}

/* Grows a buffer to hold at least `count` elements; 0 when memory runs out (the
 * buffer stays as it was). */
static int SearchReserve(const SearchTree* tree, SearchBuffer* buffer, size_t count, size_t elementSize) {
    if (count <= buffer->capacity) return 1;
    size_t wanted = buffer->capacity ? buffer->capacity : 16;
    while (wanted < count) {
        if (wanted > SIZE_MAX / 2) return 0;
        wanted *= 2;
    }
    if (wanted > SIZE_MAX / elementSize) return 0;
    void* grown = SearchRealloc(tree, buffer->data, wanted * elementSize);
    if (!grown) return 0;
    buffer->data = grown;
    buffer->capacity = wanted;
    return 1;
}

/* Node k of the current match, adding a block when k reaches the capacity (nodes are
 * numbered from 0 without gaps); unset when memory runs out. */
static MatchNode* MatchNodeAt(MatchContext* match, int64_t k) {
    SearchWork* work = match->work;
    SEARCH_ASSERT(k >= 0 && k <= work->nodeCapacity);
    if (k >= match->tree->iNodeLimit) {
        match->overLimit = 1;
        return NULL;
    }
    if (k >= work->nodeCapacity) {
        if (!SearchReserve(match->tree, &work->nodeBlocks, work->nodeBlockCount + 1, sizeof(MatchNode*))) return NULL;
        MatchNode* block = SearchAlloc(match->tree, MATCH_NODES_PER_BLOCK * sizeof(MatchNode));
        if (!block) return NULL;
        ((MatchNode**)work->nodeBlocks.data)[work->nodeBlockCount++] = block;
        work->nodeCapacity += MATCH_NODES_PER_BLOCK;
    }
    MatchNode* block = ((MatchNode**)work->nodeBlocks.data)[k / MATCH_NODES_PER_BLOCK];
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

/* Whether a typed letter or digit may jump over the name unit: it is neither, and has no reading. */
static int SearchSkippable(const UnitReadings* unit) { return unit->count == 0 && !SearchIsAsciiAlnum(unit->folded); }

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
    SEARCH_ASSERT(syllable < PINYIN_SYLLABLE_COUNT);
    if (p >= PinYinSyllableLength[syllable]) return 0;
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
static const TextUnit* SearchPrepareText(SearchTree* tree, SearchWork* work, const SearchData* text) {
    size_t m = (size_t)text->nameLen;
    if (!SearchReserve(tree, &work->textUnits, m ? m : 1, sizeof(TextUnit))) return NULL;
    TextUnit* units = work->textUnits.data;
    for (size_t k = 0; k < m; ++k) SearchPrepareUnit(tree, text->pName[k], &units[k]);
    return units;
}

static void SearchReadName(const SearchData* entry, UnitReadings* units) {
    for (int64_t i = 0; i < entry->nameLen; ++i) {
        UnitReadings* u = &units[i];
        u->unit = entry->pName[i];
        u->count = (uint16_t)PinYinGetReadings(u->unit, &u->folded, u->readings);
        SEARCH_ASSERT(u->count <= PINYIN_MAX_READINGS);
    }
}

/* Points the match at the entry's readings: those kept with it, else read now. */
static int SearchPrepareName(MatchContext* match, const SearchData* entry) {
    if (entry->pFacts) {
        match->names = entry->pFacts->pUnits;
        return 1;
    }
    size_t n = (size_t)entry->nameLen;
    if (!SearchReserve(match->tree, &match->work->nameUnits, n, sizeof(UnitReadings))) return 0;
    SearchReadName(entry, match->work->nameUnits.data);
    match->names = match->work->nameUnits.data;
    return 1;
}

/* ---- Entry facts ----------------------------------------------------------------------- */

/* The classes of a name unit's initials: the first letter of each reading, or its folded
 * code when it has none. */
static int SearchInitialClasses(const UnitReadings* u, int classes[PINYIN_MAX_READINGS]) {
    if (u->count == 0) {
        classes[0] = SearchUnitClass(u->folded);
        return 1;
    }
    for (int r = 0; r < u->count; ++r) classes[r] = SearchUnitClass((uint16_t)PinYinSyllables[u->readings[r]][0]);
    return u->count;
}

static int SearchPairCompare(const void* left, const void* right) {
    uint16_t a = *(const uint16_t*)left;
    uint16_t b = *(const uint16_t*)right;
    return a < b ? -1 : a > b;
}

static size_t SearchUnitLength(const uint16_t* text);

int SearchEntryMakeFacts(const SearchTree* tree, SearchData* data) {
    SearchEntryFacts* facts = (SearchEntryFacts*)(data + 1);
    memset(facts, 0, sizeof *facts);
    data->pFacts = facts;
    const int64_t n = data->nameLen;
    if (n > 0) {
        facts->pUnits = (UnitReadings*)(facts + 1);
        /* Per unit and reading: its second letter and the initials of two next units. */
        const size_t room = PINYIN_MAX_READINGS * (1 + 2 * PINYIN_MAX_READINGS);
        facts->pPairs = (size_t)n <= SIZE_MAX / room / sizeof(uint16_t)
                            ? SearchAlloc(tree, (size_t)n * room * sizeof(uint16_t))
                            : NULL;
        if (!facts->pPairs) return 0;
        SearchReadName(data, facts->pUnits);
    }
    const UnitReadings* units = facts->pUnits;
    int64_t count = 0;
    int64_t skipped = 0; /* the next unit from i + 1 on that is a letter, a digit or has a reading */
    for (int64_t i = 0; i < n; ++i) {
        int first[PINYIN_MAX_READINGS];
        const int firstCount = SearchInitialClasses(&units[i], first);
        for (int r = 0; r < units[i].count; ++r) {
            const char* syllable = PinYinSyllables[units[i].readings[r]];
            if (syllable[0] && syllable[1])
                facts->pPairs[count++] = (uint16_t)(SearchUnitClass((uint16_t)syllable[0]) * SEARCH_UNIT_CLASSES +
                                                    SearchUnitClass((uint16_t)syllable[1]));
        }
        /* Found once for a whole run of skipped units, not again from each unit before it. */
        if (skipped < i + 1) skipped = i + 1;
        while (skipped < n && SearchSkippable(&units[skipped])) skipped++;
        const int64_t next[2] = {i + 1, skipped};
        for (int k = 0; k < 2; ++k) {
            if (next[k] >= n || (k == 1 && next[1] == next[0])) continue;
            int second[PINYIN_MAX_READINGS];
            const int secondCount = SearchInitialClasses(&units[next[k]], second);
            for (int a = 0; a < firstCount; ++a)
                for (int b = 0; b < secondCount; ++b)
                    facts->pPairs[count++] = (uint16_t)(first[a] * SEARCH_UNIT_CLASSES + second[b]);
        }
    }
    SEARCH_ASSERT(count <= n * PINYIN_MAX_READINGS * (1 + 2 * PINYIN_MAX_READINGS));
    if (count > 0) {
        qsort(facts->pPairs, (size_t)count, sizeof(uint16_t), SearchPairCompare);
        int64_t kept = 0;
        for (int64_t i = 0; i < count; ++i)
            if (kept == 0 || facts->pPairs[kept - 1] != facts->pPairs[i]) facts->pPairs[kept++] = facts->pPairs[i];
        count = kept;
    }
    facts->pairCount = count;
    facts->phoneLen = SearchUnitLength(data->pPhone);
    for (size_t i = 0; i < facts->phoneLen; ++i) {
        facts->phoneUnits |= UINT64_C(1) << (data->pPhone[i] % 64);
        if (i > 0) {
            const int bit = SearchPhonePairBit(data->pPhone[i - 1], data->pPhone[i]);
            facts->phonePairs[bit / 64] |= UINT64_C(1) << (bit % 64);
        }
    }
    facts->pSortKey = SearchMakeSortKey(tree, data);
    if (!facts->pSortKey) return 0;
    /* Comparing the prefixes orders keys as SearchSortKeyCompare does up to their 4th value
     * (a 0 ends a key). */
    for (int i = 0, ended = 0; i < 4; ++i) {
        ended = ended || facts->pSortKey[i] == 0;
        facts->keyPrefix = facts->keyPrefix << 16 | (ended ? 0 : facts->pSortKey[i]);
    }
    return 1;
}

int64_t SearchSetNodeLimit(SearchTree* tree, int64_t nodes) {
    int64_t previous = tree->iNodeLimit;
    tree->iNodeLimit = nodes;
    return previous;
}

int SearchSetPairFilter(SearchTree* tree, int on) {
    int previous = tree->iPairFilter;
    tree->iPairFilter = on;
    return previous;
}

/* Whether a unit of the class can compare equal to the typed unit. */
static int SearchClassMayBe(const SearchTree* tree, int unitClass, const TextUnit* c) {
    if (unitClass < 26) return SearchNormalize(tree, (uint16_t)('a' + unitClass)) == c->normalized;
    if (unitClass < 36) return (uint16_t)('0' + unitClass - 26) == c->normalized;
    return !SearchIsAsciiAlnum(c->normalized);
}

/* Marks the pairs of classes that can stand for the typed units a and b. */
static void SearchAllowedPairs(const SearchTree* tree, const TextUnit* a, const TextUnit* b,
                               uint64_t allowed[SEARCH_PAIR_WORDS]) {
    memset(allowed, 0, SEARCH_PAIR_WORDS * sizeof(uint64_t));
    for (int x = 0; x < SEARCH_UNIT_CLASSES; ++x) {
        if (!SearchClassMayBe(tree, x, a)) continue;
        for (int y = 0; y < SEARCH_UNIT_CLASSES; ++y) {
            if (!SearchClassMayBe(tree, y, b)) continue;
            const int code = x * SEARCH_UNIT_CLASSES + y;
            allowed[code / 64] |= UINT64_C(1) << (code % 64);
        }
    }
}

/* False when none of the entry's pairs is allowed: no match can start in it. */
static int SearchFactsMayMatch(const SearchEntryFacts* facts, const uint64_t allowed[SEARCH_PAIR_WORDS]) {
    for (int64_t i = 0; i < facts->pairCount; ++i) {
        const uint16_t code = facts->pPairs[i];
        if (allowed[code / 64] >> (code % 64) & 1) return 1;
    }
    return 0;
}

/* ---- Name match ---------------------------------------------------------------------- */

/* A tree's match makes iDeadStateThreshold nodes (4,096 unless set) before it starts
 * remembering dead states: ordinary names never get there, so they pay nothing for it. */
int64_t SearchSetDeadStateThreshold(SearchTree* tree, int64_t nodes) {
    int64_t previous = tree->iDeadStateThreshold;
    tree->iDeadStateThreshold = nodes;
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
static int MatchStateAdd(const SearchTree* tree, MatchStateSet* set, uint64_t key) {
    SEARCH_ASSERT(key != 0);
    if ((set->count + 1) * 2 > set->capacity) {
        size_t capacity = set->capacity ? set->capacity * 2 : 1024;
        if (capacity > SIZE_MAX / 2 / sizeof(uint64_t)) return 0;
        uint64_t* slots = SearchAlloc(tree, capacity * sizeof(uint64_t));
        if (!slots) return 0;
        memset(slots, 0, capacity * sizeof(uint64_t));
        MatchStateSet grown = {slots, capacity, 0};
        for (size_t i = 0; i < set->capacity; ++i)
            if (set->slots[i]) {
                size_t slot = MatchStateSlot(&grown, set->slots[i]);
                while (slots[slot]) slot = (slot + 1) & (capacity - 1);
                slots[slot] = set->slots[i];
            }
        grown.count = set->count;
        SearchFree(tree, set->slots);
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
static int MatchStateDead(const MatchContext* match, const MatchStates* states, int64_t code, int64_t depth) {
    return states->active && MatchStateKnown(&match->work->deadStates, MatchStateKey(states, code, depth));
}

static int SearchPush(const MatchContext* match, size_t* top, MatchNode* node) {
    if (!SearchReserve(match->tree, &match->work->stack, *top + 1, sizeof(MatchNode*))) return 0;
    ((MatchNode**)match->work->stack.data)[(*top)++] = node;
    return 1;
}

#define CODE_POSITION(code) ((code) / 64)
#define CODE_READING(code) ((int)(((code) / 8) % 8))
#define CODE_LETTER(code) ((int)((code) % 8))

/* Pushes (j, r, 0) for every reading r of name unit j whose first letter matches c,
 * reading 0 first, so the highest matching reading ends on top. */
static int SearchPushReadings(MatchContext* match, int64_t j, const TextUnit* c, int64_t depth,
                              MatchNode* parent, int firstOnly, const MatchStates* states, int64_t* nodes, size_t* top) {
    const UnitReadings* name = &match->names[j];
    int readings = name->count > 0 ? name->count : 1;
    SEARCH_ASSERT(readings <= PINYIN_MAX_READINGS);
    for (int r = 0; r < readings; ++r) {
        if (!PinYinMatchLetter(match->tree, name, r, 0, c)) continue;
        if (MatchStateDead(match, states, j * 64 + r * 8, depth)) continue;
        MatchNode* node = MatchNodeAt(match, (*nodes)++);
        if (!node) return 0;
        node->code = j * 64 + r * 8;
        node->depth = depth;
        node->pParent = parent;
        SEARCH_ASSERT(!parent || (parent->depth == depth - 1 && CODE_POSITION(parent->code) < j));
        if (!SearchPush(match, top, node)) return 0;
        if (firstOnly) break;
    }
    return 1;
}

static int32_t SearchScore(const MatchContext* context, const MatchNode* match, int64_t n) {
    int64_t end = CODE_POSITION(match->code);
    int full = 1;
    int64_t lastPosition = -1;
    const MatchNode* first = match;
    for (const MatchNode* node = match; node; node = node->pParent) {
        first = node;
        int64_t position = CODE_POSITION(node->code);
        SEARCH_ASSERT(position >= 0 && position < n);
        SEARCH_ASSERT(!node->pParent || node->pParent->depth + 1 == node->depth);
        if (position == lastPosition) continue;
        lastPosition = position;
        const UnitReadings* name = &context->names[position];
        int r = CODE_READING(node->code);
        if (name->count > 0 && r < name->count &&
            CODE_LETTER(node->code) + 1 < PinYinSyllableLength[name->readings[r]])
            full = 0;
    }
    SEARCH_ASSERT(first->depth == 1);
    int64_t start = CODE_POSITION(first->code);
    uint32_t whole = start == 0 && end == n - 1;
    uint32_t score = (uint32_t)(start < 255 ? start : 255) << 24 | (uint32_t)(end < 255 ? end : 255) << 16 |
                     (whole && full) << 8 | whole;
    return (int32_t)score;
}

/* For every name unit, the first unit from it on that cannot be skipped (n past the last),
 * in the work area; unset when memory runs out. Made once per match that skips, so a long
 * run of skippable units is crossed in one step by every node before it. */
static const int64_t* SearchSkipTargets(MatchContext* match, int64_t n) {
    if (!SearchReserve(match->tree, &match->work->skipTargets, (size_t)n, sizeof(int64_t))) return NULL;
    int64_t* targets = match->work->skipTargets.data;
    for (int64_t k = n - 1; k >= 0; --k)
        targets[k] = SearchSkippable(&match->names[k]) ? (k + 1 < n ? targets[k + 1] : n) : k;
    return targets;
}

static int32_t SearchMatchChain(MatchContext* context, const SearchData* entry, const TextUnit* s, int64_t m,
                                int trace) {
    SearchTree* tree = context->tree;
    if (trace) tree->iMatchTrace.Reset(&tree->iMatchTrace);
    int64_t n = entry->nameLen;
    if (n == 0 || m == 0) return SEARCH_NO_MATCH;
    if (!SearchPrepareName(context, entry)) return SEARCH_NOMEM;

    const UnitReadings* names = context->names;
    MatchStates states = {0, (uint64_t)n <= UINT64_MAX / 64 / ((uint64_t)m + 1), (uint64_t)m + 1};
    int64_t nodes = 0;
    size_t top = 0;
    for (int64_t i = n - 1; i >= 0; --i)
        if (!SearchPushReadings(context, i, &s[0], 1, NULL, m == 1, &states, &nodes, &top))
            return context->overLimit ? SEARCH_NO_MATCH : SEARCH_NOMEM;

    const int64_t* skipTargets = NULL; /* made at the first skip */
    MatchNode* match = NULL;
    while (top > 0) {
        MatchNode** stack = context->work->stack.data;
        MatchNode* node = stack[top - 1];
        int64_t d = node->depth;
        SEARCH_ASSERT(d >= 1 && d <= m);
        SEARCH_ASSERT(CODE_POSITION(node->code) < n && CODE_READING(node->code) < PINYIN_MAX_READINGS);
        if (d == m) {
            match = node;
            break;
        }
        if (!states.active && states.usable && nodes >= tree->iDeadStateThreshold) states.active = 1;
        if (states.active) {
            if (MatchStateDead(context, &states, node->code, d)) {
                top--;
                continue;
            }
            if (!MatchStateAdd(tree, &context->work->deadStates, MatchStateKey(&states, node->code, d)))
                return SEARCH_NOMEM;
        }
        int64_t i = CODE_POSITION(node->code);
        int r = CODE_READING(node->code);
        int p = CODE_LETTER(node->code);
        const TextUnit* c = &s[d];
        int skip = 1;
        if (c->count == 0) {
            if (PinYinMatchLetter(tree, &names[i], r, p + 1, c) &&
                !MatchStateDead(context, &states, node->code + 1, d + 1)) {
                SEARCH_ASSERT(p + 1 < 8);
                MatchNode* next = MatchNodeAt(context, nodes++);
                if (!next) return context->overLimit ? SEARCH_NO_MATCH : SEARCH_NOMEM;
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
        if (skip && j < n && SearchSkippable(&names[j])) {
            if (!skipTargets && !(skipTargets = SearchSkipTargets(context, n))) return SEARCH_NOMEM;
            j = skipTargets[j];
        }
        if (j < n && !SearchPushReadings(context, j, c, d + 1, node, 0, &states, &nodes, &top))
            return context->overLimit ? SEARCH_NO_MATCH : SEARCH_NOMEM;
    }
    if (!match) return SEARCH_NO_MATCH;
    if (trace)
        for (const MatchNode* node = match; node; node = node->pParent)
            if (!tree->iMatchTrace.Append(&tree->iMatchTrace, node->code)) return SEARCH_NOMEM;
    return SearchScore(context, match, n);
}

/* One typed unit, no trace: the match the chain search would find, without its nodes. It
 * takes the first name unit with a reading (the lowest that fits) or folded code matching
 * the unit's first letter. */
static int32_t SearchMatchOneUnit(MatchContext* context, const SearchData* entry, const TextUnit* c) {
    const int64_t n = entry->nameLen;
    if (n == 0) return SEARCH_NO_MATCH;
    if (!SearchPrepareName(context, entry)) return SEARCH_NOMEM;
    for (int64_t i = 0; i < n; ++i) {
        const UnitReadings* name = &context->names[i];
        const int readings = name->count > 0 ? name->count : 1;
        for (int r = 0; r < readings; ++r) {
            if (!PinYinMatchLetter(context->tree, name, r, 0, c)) continue;
            const uint32_t position = (uint32_t)(i < 255 ? i : 255);
            const uint32_t whole = i == 0 && n == 1;
            const uint32_t full = name->count == 0 || PinYinSyllableLength[name->readings[r]] <= 1;
            return (int32_t)(position << 24 | position << 16 | (whole && full) << 8 | whole);
        }
    }
    return SEARCH_NO_MATCH;
}

static int32_t SearchMatchUnits(SearchTree* tree, SearchWork* work, const SearchData* entry, const TextUnit* s,
                                int64_t m, int trace) {
    MatchContext context = {tree, work, NULL, 0};
    if (m == 1 && !trace) return SearchMatchOneUnit(&context, entry, s);
    int32_t score = SearchMatchChain(&context, entry, s, m, trace);
    MatchStateClear(&work->deadStates);
    /* A score's bits 9..15 are 0: no score reads as either code. */
    SEARCH_ASSERT(score == SEARCH_NO_MATCH || score == SEARCH_NOMEM || ((uint32_t)score & 0xFE00u) == 0);
    return score;
}

int32_t SearchTreeMatchName(SearchTree* tree, const SearchData* entry, const SearchData* text, int trace) {
    SearchWork* work = SearchTreeWork(tree);
    const TextUnit* s = work ? SearchPrepareText(tree, work, text) : NULL;
    if (!s) {
        if (trace) tree->iMatchTrace.Reset(&tree->iMatchTrace);
        return SEARCH_NOMEM;
    }
    return SearchMatchUnits(tree, work, entry, s, text->nameLen, trace);
}

int SearchTreeSetMatchFunc(SearchTree* tree, const uint16_t* translation, size_t length) {
    SearchFree(tree, tree->iMatchFunc);
    tree->iMatchFunc = NULL;
    if (!translation || length < SEARCH_MATCH_FUNC_UNITS) return SEARCH_OK;
    tree->iMatchFunc = SearchAlloc(tree, SEARCH_MATCH_FUNC_UNITS * sizeof(uint16_t));
    if (!tree->iMatchFunc) return SEARCH_NOMEM;
    memcpy(tree->iMatchFunc, translation, SEARCH_MATCH_FUNC_UNITS * sizeof(uint16_t));
    return SEARCH_OK;
}

/* ---- Sort keys ------------------------------------------------------------------------ */

uint16_t* SearchDataMakeSortKey(const SearchData* data) { return SearchMakeSortKey(NULL, data); }

uint16_t* SearchMakeSortKey(const SearchTree* tree, const SearchData* data) {
    int64_t units = data->nameLen < SEARCH_SORT_KEY_UNITS ? data->nameLen : SEARCH_SORT_KEY_UNITS;
    uint16_t* key = SearchAlloc(tree, (size_t)(units > 0 ? units * 2 + 1 : 3) * sizeof(uint16_t));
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
    uint32_t rank;       /* the four fields above as one number, lower first */
    uint64_t keyPrefix;  /* of the entry's facts; 0 without */
    uint16_t* pSortKey; /* built before the sort for an entry without facts */
    int64_t order;      /* place in the scanned list: hits equal in all else keep it */
} SearchHit;

static const uint16_t* SearchHitSortKey(const SearchHit* hit) {
    const uint16_t* key = hit->pData->pFacts ? hit->pData->pFacts->pSortKey : hit->pSortKey;
    SEARCH_ASSERT(key != NULL);
    return key;
}

/* Full syllables first, then whole names, earlier starts, later ends. */
static uint32_t SearchHitRank(const SearchHit* hit) {
    return (uint32_t)(1 - hit->fullSyllables) << 24 | (uint32_t)(1 - hit->wholeName) << 16 |
           (uint32_t)hit->start << 8 | (uint32_t)(255 - hit->end);
}

static int SearchHitCompare(const void* left, const void* right) {
    const SearchHit* a = left;
    const SearchHit* b = right;
    if (a->rank != b->rank) return a->rank < b->rank ? -1 : 1;
    if (a->keyPrefix != b->keyPrefix) return a->keyPrefix < b->keyPrefix ? -1 : 1;
    int byKey = SearchSortKeyCompare(SearchHitSortKey(a), SearchHitSortKey(b));
    if (byKey != 0) return byKey;
    return a->order < b->order ? -1 : a->order > b->order ? 1 : 0;
}

enum { SEARCH_WORD_BITS = 14 }; /* for a hit's place and its key's rank in a sort word */

/* Sorts the hits by SearchHitCompare. With the tree's key ranks at hand, each hit is one
 * number (rank, key rank, place), sorted as numbers; otherwise a merge of runs of indices.
 * The hits themselves are moved once at the end. */
static void SearchSortHits(const SearchTree* tree, SearchWork* work, SearchHit* hits, int64_t count) {
    if (count < 2) return;
    int byWords = tree->iCache && count < (1 << SEARCH_WORD_BITS);
    for (int64_t i = 0; byWords && i < count; ++i)
        byWords = hits[i].pData->pFacts && hits[i].pData->pFacts->keyRank < (1u << SEARCH_WORD_BITS) &&
                  hits[i].order == i;
    if (byWords && SearchReserve(tree, &work->sortWords, (size_t)count * 2, sizeof(uint64_t)) &&
        SearchReserve(tree, &work->sortedHits, (size_t)count, sizeof(SearchHit))) {
        uint64_t* from = work->sortWords.data;
        uint64_t* to = from + count;
        for (int64_t i = 0; i < count; ++i) {
            const SearchHit* hit = &hits[i];
            /* The rank's 18 bits of fields first, then the key's rank, then the place. */
            const uint64_t rank = (uint64_t)(1 - hit->fullSyllables) << 17 | (uint64_t)(1 - hit->wholeName) << 16 |
                                  (uint64_t)hit->start << 8 | (uint64_t)(255 - hit->end);
            from[i] = rank << (2 * SEARCH_WORD_BITS) | (uint64_t)hit->pData->pFacts->keyRank << SEARCH_WORD_BITS |
                      (uint64_t)i;
        }
        for (int64_t width = 1; width < count; width *= 2) {
            for (int64_t left = 0; left < count; left += 2 * width) {
                const int64_t middle = left + width < count ? left + width : count;
                const int64_t right = left + 2 * width < count ? left + 2 * width : count;
                int64_t a = left, b = middle, k = left;
                while (a < middle && b < right) to[k++] = from[b] < from[a] ? from[b++] : from[a++];
                while (a < middle) to[k++] = from[a++];
                while (b < right) to[k++] = from[b++];
            }
            uint64_t* swap = from;
            from = to;
            to = swap;
        }
        SearchHit* sorted = work->sortedHits.data;
        const uint64_t place = (UINT64_C(1) << SEARCH_WORD_BITS) - 1;
        for (int64_t i = 0; i < count; ++i) sorted[i] = hits[from[i] & place];
        memcpy(hits, sorted, (size_t)count * sizeof(SearchHit));
        return;
    }
    if (!SearchReserve(tree, &work->sortOrder, (size_t)count * 2, sizeof(uint32_t)) ||
        !SearchReserve(tree, &work->sortedHits, (size_t)count, sizeof(SearchHit))) {
        /* The same order without the work areas: no two hits compare equal. */
        qsort(hits, (size_t)count, sizeof(SearchHit), SearchHitCompare);
        return;
    }
    uint32_t* order = work->sortOrder.data;
    SearchHit* sorted = work->sortedHits.data;
    uint32_t* from = order;
    uint32_t* to = order + count;
    for (int64_t i = 0; i < count; ++i) from[i] = (uint32_t)i;
    for (int64_t width = 1; width < count; width *= 2) {
        for (int64_t left = 0; left < count; left += 2 * width) {
            const int64_t middle = left + width < count ? left + width : count;
            const int64_t right = left + 2 * width < count ? left + 2 * width : count;
            int64_t a = left, b = middle, k = left;
            while (a < middle && b < right)
                to[k++] = SearchHitCompare(&hits[from[b]], &hits[from[a]]) < 0 ? from[b++] : from[a++];
            while (a < middle) to[k++] = from[a++];
            while (b < right) to[k++] = from[b++];
        }
        uint32_t* swap = from;
        from = to;
        to = swap;
    }
    for (int64_t i = 0; i < count; ++i) sorted[i] = hits[from[i]];
    memcpy(hits, sorted, (size_t)count * sizeof(SearchHit));
}

static int SearchIdCompare(const void* left, const void* right) {
    int64_t a = (*(SearchData* const*)left)->id;
    int64_t b = (*(SearchData* const*)right)->id;
    return a < b ? -1 : a > b;
}

/* The entries of the candidate ids, by id, each once; unset when memory runs out. */
static SearchData** SearchResolveCandidates(const SearchTree* tree, const Array* candidates, int64_t* count) {
    *count = 0;
    SearchData** entries = SearchAlloc(tree, (size_t)(candidates->size > 0 ? candidates->size : 1) * sizeof(SearchData*));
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
    if (length > SIZE_MAX / sizeof(uint16_t)) return NULL;
    uint16_t* pattern = SearchAlloc(tree, (length ? length : 1) * sizeof(uint16_t));
    if (!pattern) return NULL;
    for (size_t i = 0; i < length; ++i) pattern[i] = SearchNormalize(tree, text[i]);
    return pattern;
}

/* The failure table of a pattern of length >= 1 in the work area; unset when memory runs out. */
static const size_t* SearchPrepareFailure(const SearchTree* tree, SearchWork* work, const uint16_t* pattern,
                                          size_t length) {
    SEARCH_ASSERT(length >= 1);
    if (!SearchReserve(tree, &work->failure, length, sizeof(size_t))) return NULL;
    size_t* failure = work->failure.data;
    failure[0] = 0;
    size_t k = 0;
    for (size_t i = 1; i < length; ++i) {
        while (k > 0 && pattern[i] != pattern[k]) k = failure[k - 1];
        if (pattern[i] == pattern[k]) ++k;
        failure[i] = k;
        SEARCH_ASSERT(k <= i);
    }
    return failure;
}

/* The first place of the pattern in the text (Knuth-Morris-Pratt over the prepared
 * failure table), or -1. */
static int64_t SearchFindPattern(const size_t* failure, const uint16_t* text, size_t textLength,
                                 const uint16_t* pattern, size_t length) {
    size_t k = 0;
    for (size_t i = 0; i < textLength; ++i) {
        while (k > 0 && text[i] != pattern[k]) k = failure[k - 1];
        if (text[i] == pattern[k]) ++k;
        SEARCH_ASSERT(k <= length);
        if (k == length) return (int64_t)(i + 1 - length);
    }
    return -1;
}

/* SEARCH_OK, or SEARCH_NOMEM. */
static int SearchPhoneHits(SearchTree* tree, SearchWork* work, const uint16_t* text, size_t length,
                           const SearchHit* hits, int64_t hitCount, Array* phoneHits) {
    if (length == 0) return SEARCH_OK;
    uint16_t* pattern = SearchPhonePattern(tree, text, length);
    if (!pattern) return SEARCH_NOMEM;
    int result = SEARCH_OK;
    const size_t* failure = SearchPrepareFailure(tree, work, pattern, length);
    if (!failure) result = SEARCH_NOMEM;
    if (failure) {
        uint64_t patternUnits = 0;
        uint64_t patternPairs[2] = {0, 0};
        for (size_t k = 0; k < length; ++k) {
            patternUnits |= UINT64_C(1) << (pattern[k] % 64);
            if (k > 0) {
                const int bit = SearchPhonePairBit(pattern[k - 1], pattern[k]);
                patternPairs[bit / 64] |= UINT64_C(1) << (bit % 64);
            }
        }
        /* A phone without every unit and every two neighbouring units of the text cannot
         * hold it; the cache has those of all entries in one run. */
        const SearchTreeCache* cache = tree->iCache;
        const Array* all = &tree->iCachedHits[SEARCH_LIST_ALL];
        const int64_t count = cache ? cache->count : all->size;
        int64_t h = 0; /* hits are in ascending id order, as is list 37 */
        for (int64_t i = 0; i < count; ++i) {
            SearchData* data;
            if (cache) {
                const SearchPhoneFacts* phone = &cache->pPhones[i];
                if ((phone->units & patternUnits) != patternUnits || (phone->pairs[0] & patternPairs[0]) != patternPairs[0] ||
                    (phone->pairs[1] & patternPairs[1]) != patternPairs[1])
                    continue;
                data = phone->pData;
            } else {
                data = SearchDataAt(all, i);
            }
            const SearchEntryFacts* facts = data->pFacts;
            if (facts && (facts->phoneLen < length || (facts->phoneUnits & patternUnits) != patternUnits ||
                          (facts->phonePairs[0] & patternPairs[0]) != patternPairs[0] ||
                          (facts->phonePairs[1] & patternPairs[1]) != patternPairs[1]))
                continue;
            while (h < hitCount && hits[h].pData->id < data->id) ++h;
            if (h < hitCount && hits[h].pData == data) continue;
            size_t phoneLength = facts ? facts->phoneLen : SearchUnitLength(data->pPhone);
            if (phoneLength < length) continue;
            if (SearchFindPattern(failure, data->pPhone, phoneLength, pattern, length) >= 0 &&
                !phoneHits->Append(phoneHits, data->id)) {
                result = SEARCH_NOMEM; /* the hits are fewer than the entries, so it is memory */
                break;
            }
        }
    }
    SearchFree(tree, pattern);
    return result;
}

/* The entries filed under any allowed pair, by id, each once (in a kept work area); unset
 * when memory runs out. */
static SearchData** SearchPairCandidates(const SearchTree* tree, SearchWork* work,
                                         const uint64_t allowed[SEARCH_PAIR_WORDS], int64_t* count) {
    const Array* lists[SEARCH_PAIR_CODES];
    int64_t at[SEARCH_PAIR_CODES];
    SearchData* head[SEARCH_PAIR_CODES];
    int listCount = 0;
    int64_t total = 0;
    for (int code = 0; code < SEARCH_PAIR_CODES; ++code) {
        if (!(allowed[code / 64] >> (code % 64) & 1) || tree->iPairHits[code].size == 0) continue;
        lists[listCount] = &tree->iPairHits[code];
        head[listCount] = SearchDataAt(lists[listCount], 0);
        at[listCount++] = 0;
        total += tree->iPairHits[code].size;
    }
    *count = 0;
    if (!SearchReserve(tree, &work->pairCandidates, (size_t)(total > 0 ? total : 1), sizeof(SearchData*)))
        return NULL;
    SearchData** entries = work->pairCandidates.data;
    /* A merge by id: the lists are short and few. Finished lists drop out. */
    while (listCount > 0) {
        int lowest = 0;
        for (int k = 1; k < listCount; ++k)
            if (head[k]->id < head[lowest]->id) lowest = k;
        SearchData* data = head[lowest];
        SEARCH_ASSERT(*count == 0 || entries[*count - 1]->id <= data->id);
        if (*count == 0 || entries[*count - 1] != data) entries[(*count)++] = data;
        if (++at[lowest] < lists[lowest]->size) {
            head[lowest] = SearchDataAt(lists[lowest], at[lowest]);
        } else {
            --listCount;
            lists[lowest] = lists[listCount];
            at[lowest] = at[listCount];
            head[lowest] = head[listCount];
        }
    }
    return entries;
}

/* The pair lists can stand in for the scanned list when every class the first typed unit
 * can be is that list's own (or the list is every entry). */
static int SearchPairsCoverList(const SearchTree* tree, const Array* list, const TextUnit* first) {
    const int64_t index = list - tree->iCachedHits;
    if (index == SEARCH_LIST_ALL) return 1;
    for (int x = 0; x < SEARCH_UNIT_CLASSES; ++x)
        if (x != index && SearchClassMayBe(tree, x, first)) return 0;
    return 1;
}

static int SearchKeyOrder(const void* left, const void* right) {
    const SearchData* a = *(SearchData* const*)left;
    const SearchData* b = *(SearchData* const*)right;
    return SearchSortKeyCompare(a->pFacts->pSortKey, b->pFacts->pSortKey);
}

/* Makes the tree's cache unless it stands; without one (memory ran out, an entry without
 * facts) searches take the slower ways. */
static void SearchTreeMakeCache(SearchTree* tree) {
    if (tree->iCache) return;
    const Array* all = &tree->iCachedHits[SEARCH_LIST_ALL];
    const int64_t n = all->size;
    SearchTreeCache* cache = SearchAlloc(tree, sizeof *cache);
    if (cache) memset(cache, 0, sizeof *cache);
    SearchData** byKey = SearchAlloc(tree, (size_t)(n > 0 ? n : 1) * sizeof(SearchData*));
    if (cache) cache->pPhones = SearchAlloc(tree, (size_t)(n > 0 ? n : 1) * sizeof(SearchPhoneFacts));
    int ok = cache && byKey && cache->pPhones;
    for (int64_t i = 0; ok && i < n; ++i) {
        SearchData* data = SearchDataAt(all, i);
        ok = data->pFacts != NULL;
        if (!ok) break;
        SearchPhoneFacts* phone = &cache->pPhones[i];
        phone->pData = data;
        phone->units = data->pFacts->phoneUnits;
        phone->pairs[0] = data->pFacts->phonePairs[0];
        phone->pairs[1] = data->pFacts->phonePairs[1];
        byKey[i] = data;
    }
    if (ok) {
        qsort(byKey, (size_t)n, sizeof(SearchData*), SearchKeyOrder);
        uint32_t rank = 0;
        for (int64_t i = 0; i < n; ++i) {
            if (i > 0 && SearchKeyOrder(&byKey[i - 1], &byKey[i]) != 0) ++rank;
            byKey[i]->pFacts->keyRank = rank;
        }
        cache->count = n;
        tree->iCache = cache;
    } else if (cache) {
        SearchFree(tree, cache->pPhones);
        SearchFree(tree, cache);
    }
    SearchFree(tree, byKey);
}

/* The list a search scans for its first unit. */
static const Array* SearchTreePickHits(const SearchTree* tree, const TextUnit* first) {
    if (first->count > 0) return &tree->iCachedHits[PinYinSyllables[first->reading0][0] - 'a'];
    if (first->folded >= '0' && first->folded <= '9' && tree->iMatchFunc) return &tree->iCachedHits[SEARCH_LIST_ALL];
    return &tree->iCachedHits[SearchListForFolded(first->folded)];
}

/* Takes an array back to its first `size` elements. */
static void SearchTruncate(Array* array, int64_t size) {
    while (array && array->size > size) array->Remove(array, array->size - 1);
}

/* The search proper; the hits go to the arrays, which SearchTreeSearch takes back on failure. */
static int SearchRun(SearchTree* tree, const uint16_t* text, size_t length, const Array* candidates,
                     Array* nameHits, Array* phoneHits) {
    SearchDataFree(tree, tree->iCurSeachData);
    tree->iCurSeachData = SearchDataCreate(tree, 0, text, length, NULL, 0);
    if (!tree->iCurSeachData) return SEARCH_NOMEM;
    SearchWork* work = SearchTreeWork(tree);
    if (!work) return SEARCH_NOMEM;
    SearchTreeMakeCache(tree);
    int empty = !text || length == 0;
    int64_t m = tree->iCurSeachData->nameLen;
    if (!empty && m == 0) return SEARCH_OK; /* blanks only */

    const TextUnit* s = NULL;
    if (!empty) {
        s = SearchPrepareText(tree, work, tree->iCurSeachData);
        if (!s) return SEARCH_NOMEM;
    }
    /* Two typed letters or digits first: only entries with a pair of units they can stand
     * for can match. The pair lists give those entries at once; a list given or picked
     * otherwise is scanned with a glance at each entry's pairs. */
    uint64_t allowed[SEARCH_PAIR_WORDS];
    int byPairs = tree->iPairFilter && !empty && m >= 2 && s[0].unit < 256 && s[1].unit < 256;
    if (byPairs) SearchAllowedPairs(tree, &s[0], &s[1], allowed);
    SearchData** scanned = NULL;
    SearchData** resolved = NULL; /* the given candidates, freed at the end */
    int64_t scanCount = 0;
    const Array* list = NULL;
    if (candidates) {
        scanned = resolved = SearchResolveCandidates(tree, candidates, &scanCount);
        if (!scanned) return SEARCH_NOMEM;
    } else {
        list = empty ? &tree->iCachedHits[SEARCH_LIST_ALL] : SearchTreePickHits(tree, &s[0]);
        scanCount = list->size;
        if (byPairs && tree->iPairHits && SearchPairsCoverList(tree, list, &s[0])) {
            scanned = SearchPairCandidates(tree, work, allowed, &scanCount);
            if (!scanned) return SEARCH_NOMEM;
            byPairs = 0;  /* every candidate has an allowed pair */
        }
    }

    if (!SearchReserve(tree, &work->hits, (size_t)(scanCount > 0 ? scanCount : 1), sizeof(SearchHit))) {
        SearchFree(tree, resolved);
        return SEARCH_NOMEM;
    }
    SearchHit* hits = work->hits.data;
    int64_t hitCount = 0;
    int result = SEARCH_OK;
    for (int64_t i = 0; i < scanCount; ++i) {
        SearchData* data = scanned ? scanned[i] : SearchDataAt(list, i);
        SEARCH_ASSERT(i == 0 || (scanned ? scanned[i - 1] : SearchDataAt(list, i - 1))->id < data->id);
        uint32_t score = 0;
        if (byPairs && data->pFacts && !SearchFactsMayMatch(data->pFacts, allowed)) continue;
        if (!empty) {
            int32_t matched = SearchMatchUnits(tree, work, data, s, m, 0);
            if (matched == SEARCH_NOMEM) {
                result = SEARCH_NOMEM;
                break;
            }
            if (matched == SEARCH_NO_MATCH) continue;
            score = (uint32_t)matched;
        }
        SearchHit* hit = &hits[hitCount];
        hit->pData = data;
        hit->start = (uint8_t)(score >> 24);
        hit->end = (uint8_t)(score >> 16);
        hit->fullSyllables = (uint8_t)((score >> 8) & 1);
        hit->wholeName = (uint8_t)(score & 1);
        hit->rank = SearchHitRank(hit);
        hit->keyPrefix = data->pFacts ? data->pFacts->keyPrefix : 0;
        hit->pSortKey = NULL;
        hit->order = hitCount;
        hitCount++;
    }
    SearchFree(tree, resolved);
    SEARCH_ASSERT(hitCount <= scanCount);

    if (result == SEARCH_OK && phoneHits && !empty)
        result = SearchPhoneHits(tree, work, text, length, hits, hitCount, phoneHits);

    /* Entries without facts (none that the tree filed itself) need their keys made. */
    for (int64_t i = 0; result == SEARCH_OK && i < hitCount; ++i)
        if (!hits[i].pData->pFacts && !(hits[i].pSortKey = SearchMakeSortKey(tree, hits[i].pData)))
            result = SEARCH_NOMEM;
    if (result == SEARCH_OK) SearchSortHits(tree, work, hits, hitCount);
    for (int64_t i = 0; i < hitCount; ++i) {
        if (result == SEARCH_OK && nameHits && !nameHits->Append(nameHits, hits[i].pData->id))
            result = SEARCH_NOMEM; /* the hits are fewer than the entries, so it is memory */
        SearchFree(tree, hits[i].pSortKey);
    }
    return result;
}

int SearchTreeSearch(SearchTree* tree, const uint16_t* text, size_t length, const Array* candidates,
                     Array* nameHits, Array* phoneHits) {
    const int64_t names = nameHits ? nameHits->size : 0;
    const int64_t phones = phoneHits ? phoneHits->size : 0;
    const int result = SearchRun(tree, text, length, candidates, nameHits, phoneHits);
    if (result != SEARCH_OK) {
        SearchTruncate(nameHits, names);
        SearchTruncate(phoneHits, phones);
    }
    return result;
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
    int failed = 0; /* the match or a position could not be kept: the spelling is written unmarked */
    if (tree->iCurSeachData && tree->iCurSeachData->nameLen > 0 &&
        SearchTreeMatchName(tree, entry, tree->iCurSeachData, 1) == SEARCH_NOMEM) {
        tree->iMatchTrace.Reset(&tree->iMatchTrace);
        failed = 1;
    }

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
                if (positions && !positions->Append(positions, j + CODE_LETTER(code))) failed = 1;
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
                    if (positions && !positions->Append(positions, j)) failed = 1;
                    next--;
                }
            }
            SearchWrite(&writer, folded);
        }
    }
    SearchWriterEnd(&writer);
    return failed ? SEARCH_NOMEM : 1;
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
    SearchWork* work = SearchTreeWork(tree);
    uint16_t* pattern = work ? SearchPhonePattern(tree, text->pName, length) : NULL;
    if (!pattern) return SEARCH_NOMEM;
    int result = 1;
    const size_t* failure = SearchPrepareFailure(tree, work, pattern, length);
    if (!failure) result = SEARCH_NOMEM;
    const int64_t at = failure ? SearchFindPattern(failure, entry->pPhone, phoneLength, pattern, length) : -1;
    SEARCH_ASSERT(at < 0 || (size_t)at + length <= phoneLength);
    for (size_t k = 0; at >= 0 && k < length; ++k)
        if (!positions->Append(positions, at + (int64_t)k)) {
            result = SEARCH_NOMEM;
            break;
        }
    SearchFree(tree, pattern);
    return result;
}
