/*
 * Keeps a tree's entries in an array sorted by ascending id, and files the same entry pointers
 * into per-initial, digit, other and all lists and into pair-class lists, all in id order.
 * SearchTreeAddData finds the entry's slot by binary search and builds the entry with its
 * blank-free name and zero-terminated phone. It works out the entry's facts, inserts it, and then
 * calls SearchTreeIndexData; if that filing fails, it takes everything back. Deletion unfiles the
 * entry from every list before removing and freeing it, and every change drops iCache. All memory
 * goes through SearchRealloc, so the tree's allocator sees every allocation and free.
 */
#include "subnumber/search/SearchTree.h"

#include "subnumber/search/SearchInternal.h"

#include <stdlib.h>
#include <string.h>

/* Binary search for the first index whose id is not below `id`, or `size` when all are below. With
   ids {3,5,9}, id 5 gives 1, id 6 gives 2 and id 10 gives 3. */
int64_t SearchListLowerBound(const Array* list, int64_t id) {
    int64_t low = 0;
    int64_t high = list->size;
    while (low < high) {
        /* This form cannot overflow, unlike (low + high) / 2. */
        int64_t middle = low + (high - low) / 2;
        if (SearchDataAt(list, middle)->id < id) low = middle + 1;
        else high = middle;
    }
    return low;
}

/* A set allocator receives every call, frees (size 0) included. Without one, size 0 frees and
   answers NULL instead of calling realloc(block, 0), whose result is implementation-defined.
   `tree` may be NULL. */
void* SearchRealloc(const SearchTree* tree, void* block, size_t size) {
    if (tree && tree->iAlloc) return tree->iAlloc(tree->iAllocContext, block, size);
    if (size == 0) {
        free(block);
        return NULL;
    }
    return realloc(block, size);
}

/* A zero request becomes 1 byte, so an allocation is never mistaken for a free. */
void* SearchAlloc(const SearchTree* tree, size_t size) { return SearchRealloc(tree, NULL, size ? size : 1); }

void SearchFree(const SearchTree* tree, void* block) {
    /* NULL is skipped, so the allocator is never asked to free nothing. */
    if (block) SearchRealloc(tree, block, 0);
}

/* Only nonzero sizes advance `calls`. The failing call answers NULL without touching `block`, as
   realloc does on failure. */
void* SearchFailingAlloc(void* context, void* block, size_t size) {
    SearchFailingCounter* counter = context;
    if (size == 0) {
        free(block);
        return NULL;
    }
    if (++counter->calls == counter->failAt) {
        counter->failed = 1;
        return NULL;
    }
    return realloc(block, size);
}

void SearchFailingArm(SearchFailingCounter* counter, size_t nth) {
    /* The count is relative to now: with calls at 7 and nth 2, failAt becomes 9, so the second
       allocation from here fails. */
    counter->failAt = nth ? counter->calls + nth : 0;
    counter->failed = 0;
}

/* Answers the index of `id`, or -1 when it is absent. */
static int64_t SearchListFind(const Array* list, int64_t id) {
    int64_t index = SearchListLowerBound(list, id);
    return index < list->size && SearchDataAt(list, index)->id == id ? index : -1;
}

SearchData* SearchDataCreate(const SearchTree* tree, int64_t id, const uint16_t* name, size_t nameLen,
                             const uint16_t* phone, size_t phoneLen) {
    size_t kept = 0;
    /* Counts the non-blank units; a NULL name counts 0. */
    for (size_t i = 0; name && i < nameLen; ++i) kept += name[i] != ' ';
    /* The facts and the name's readings live right after the entry: a search that matches
     * many names reads each from one place. */
    if (kept > (SIZE_MAX - sizeof(SearchData) - sizeof(SearchEntryFacts)) / sizeof(UnitReadings)) return NULL;
    /* For kept 3, the block is sizeof(SearchData) + sizeof(SearchEntryFacts) + 3 *
       sizeof(UnitReadings). */
    const size_t size = sizeof(SearchData) + sizeof(SearchEntryFacts) + kept * sizeof(UnitReadings);
    SearchData* data = SearchAlloc(tree, size);
    if (!data) return NULL;
    /* Zeroing leaves pName, pPhone and pFacts unset, so SearchDataFree on a half-built entry frees
       only what exists. */
    memset(data, 0, size);
    data->id = id;
    if (kept > 0) {
        data->pName = SearchAlloc(tree, kept * sizeof(uint16_t));
        if (!data->pName) {
            SearchDataFree(tree, data);
            return NULL;
        }
        for (size_t i = 0, k = 0; i < nameLen; ++i)
            if (name[i] != ' ') data->pName[k++] = name[i];
        data->nameLen = (int64_t)kept;
    }
    if (phone && phoneLen > 0) {
        /* One extra unit holds the terminator; the bound keeps (phoneLen + 1) * 2 from
           overflowing. */
        data->pPhone = phoneLen < SIZE_MAX / sizeof(uint16_t) ? SearchAlloc(tree, (phoneLen + 1) * sizeof(uint16_t)) : NULL;
        if (!data->pPhone) {
            SearchDataFree(tree, data);
            return NULL;
        }
        memcpy(data->pPhone, phone, phoneLen * sizeof(uint16_t));
        data->pPhone[phoneLen] = 0;
    }
    return data;
}

void SearchDataFree(const SearchTree* tree, SearchData* data) {
    if (!data) return;
    if (data->pFacts) {
        SearchFree(tree, data->pFacts->pSortKey);
        SearchFree(tree, data->pFacts->pPairs);
    }
    SearchFree(tree, data->pPhone);
    SearchFree(tree, data->pName);
    SearchFree(tree, data);
}

void SearchTreeInit(SearchTree* tree) { SearchTreeInitWithAllocator(tree, NULL, NULL); }

void SearchTreeInitWithAllocator(SearchTree* tree, SearchAllocFunc alloc, void* context) {
    tree->iAlloc = alloc;
    tree->iAllocContext = context;
    ArrayInitWithAllocator(&tree->SearchDataArray, alloc, context);
    /* Every list draws from the tree's allocator. */
    for (int i = 0; i < SEARCH_LIST_COUNT; ++i) ArrayInitWithAllocator(&tree->iCachedHits[i], alloc, context);
    ArrayInitWithAllocator(&tree->iMatchTrace, alloc, context);
    tree->iPairHits = NULL;
    tree->iCache = NULL;
    tree->iCurSeachData = NULL;
    tree->iMatchFunc = NULL;
    tree->iWork = NULL;
    tree->iDeadStateThreshold = 4096;
    tree->iNodeLimit = SEARCH_MATCH_NODE_LIMIT;
    tree->iPairFilter = 1;
}

SearchData* SearchTreeFindData(const SearchTree* tree, int64_t id) {
    int64_t index = SearchListFind(&tree->SearchDataArray, id);
    return index < 0 ? NULL : SearchDataAt(&tree->SearchDataArray, index);
}

/* Letters map case-insensitively to 0..25 and digits to 26..35; 'Q' gives 16, '7' gives 33, and
   anything else gives 36. */
int SearchListForFolded(uint16_t folded) {
    if (folded >= 'a' && folded <= 'z') return folded - 'a';
    if (folded >= 'A' && folded <= 'Z') return folded - 'A';
    if (folded >= '0' && folded <= '9') return SEARCH_LIST_DIGITS + (folded - '0');
    return SEARCH_LIST_OTHER;
}

/* Inserts at the entry's sorted place unless it is there already; 0 when the list is full. */
static int SearchListFile(Array* list, SearchData* data) {
    int64_t index = SearchListLowerBound(list, data->id);
    /* A pointer already in place answers 1. Several name units sharing an initial therefore file
       the entry once. */
    if (index < list->size && SearchDataAt(list, index) == data) return 1;
    /* Each id once, in ascending order. */
    SEARCH_ASSERT(index == list->size || SearchDataAt(list, index)->id > data->id);
    SEARCH_ASSERT(index == 0 || SearchDataAt(list, index - 1)->id < data->id);
    /* The pointer is stored as the array's int64_t element. */
    return list->Insert(list, (int64_t)(intptr_t)data, index);
}

static void SearchListUnfile(Array* list, const SearchData* data) {
    int64_t index = SearchListFind(list, data->id);
    /* Removes only when the stored pointer is this entry. */
    if (index >= 0 && SearchDataAt(list, index) == data) list->Remove(list, index);
}

/* Called on every change, so the next search rebuilds the cache from the current entries. */
void SearchTreeDropCache(SearchTree* tree) {
    if (!tree->iCache) return;
    SearchFree(tree, tree->iCache->pPhones);
    SearchFree(tree, tree->iCache);
    tree->iCache = NULL;
}

static void SearchTreeUnfile(SearchTree* tree, const SearchData* data) {
    SearchTreeDropCache(tree);
    for (int i = 0; i < SEARCH_LIST_COUNT; ++i) SearchListUnfile(&tree->iCachedHits[i], data);
    /* Pair lists exist only after the first index; an entry without facts was never filed there. */
    if (tree->iPairHits && data->pFacts)
        for (int64_t i = 0; i < data->pFacts->pairCount; ++i)
            SearchListUnfile(&tree->iPairHits[data->pFacts->pPairs[i]], data);
}

int SearchTreeIndexData(SearchTree* tree, SearchData* data) {
    SearchTreeDropCache(tree);
    /* Facts are made here only if the entry lacks them. */
    if (!data->pFacts && !SearchEntryMakeFacts(tree, data)) return SEARCH_NOMEM;
    if (!tree->iPairHits) {
        /* The pair lists are allocated once, on the first filing. */
        tree->iPairHits = SearchAlloc(tree, SEARCH_PAIR_CODES * sizeof(Array));
        if (!tree->iPairHits) return SEARCH_NOMEM;
        for (int i = 0; i < SEARCH_PAIR_CODES; ++i)
            ArrayInitWithAllocator(&tree->iPairHits[i], tree->iAlloc, tree->iAllocContext);
    }
    /* The lists hold no more entries than the index, which has room for this one, so an
     * insert fails only for want of memory. */
    for (int64_t i = 0; i < data->pFacts->pairCount; ++i)
        if (!SearchListFile(&tree->iPairHits[data->pFacts->pPairs[i]], data)) return SEARCH_NOMEM;
    if (!SearchListFile(&tree->iCachedHits[SEARCH_LIST_ALL], data)) return SEARCH_NOMEM;
    for (int64_t i = 0; i < data->nameLen; ++i) {
        uint16_t folded;
        uint16_t readings[PINYIN_MAX_READINGS];
        int count = PinYinGetReadings(data->pName[i], &folded, readings);
        /* A unit without readings goes under its folded form. Each reading goes under the first
           letter of its syllable, so readings starting with 'z' and 'c' file the entry in lists 25
           and 2. */
        if (count == 0 && !SearchListFile(&tree->iCachedHits[SearchListForFolded(folded)], data)) return SEARCH_NOMEM;
        for (int r = 0; r < count; ++r)
            if (!SearchListFile(&tree->iCachedHits[PinYinSyllables[readings[r]][0] - 'a'], data)) return SEARCH_NOMEM;
    }
    return 1;
}

int SearchTreeAddData(SearchTree* tree, int64_t id, const uint16_t* name, size_t nameLen, const uint16_t* phone,
                      size_t phoneLen) {
    Array* all = &tree->SearchDataArray;
    int64_t index = SearchListLowerBound(all, id);
    /* A duplicate id answers 0 before anything is allocated. */
    if (index < all->size && SearchDataAt(all, index)->id == id) return 0;
    if (all->size >= ARRAY_MAX_ELEMENTS) return 0;
    SearchData* data = SearchDataCreate(tree, id, name, nameLen, phone, phoneLen);
    if (!data) return SEARCH_NOMEM;
    if (!SearchEntryMakeFacts(tree, data)) {
        SearchDataFree(tree, data);
        return SEARCH_NOMEM;
    }
    /* The entry is inserted before filing, so `index` still locates it for the rollback. */
    if (!all->Insert(all, (int64_t)(intptr_t)data, index)) {
        SearchDataFree(tree, data);
        return SEARCH_NOMEM;
    }
    if (SearchTreeIndexData(tree, data) != 1) {
        /* Never half-filed: take back what was filed. */
        SearchTreeUnfile(tree, data);
        all->Remove(all, index);
        SearchDataFree(tree, data);
        return SEARCH_NOMEM;
    }
    return 1;
}

void SearchTreeDeleteData(SearchTree* tree, int64_t id) {
    Array* all = &tree->SearchDataArray;
    int64_t index = SearchListFind(all, id);
    if (index < 0) return;
    SearchData* data = SearchDataAt(all, index);
    SearchTreeUnfile(tree, data);
    all->Remove(all, index);
    SearchDataFree(tree, data);
}

int SearchTreeReplaceData(SearchTree* tree, int64_t id, const uint16_t* name, size_t nameLen, const uint16_t* phone,
                          size_t phoneLen) {
    /* If the add fails, the old entry stays deleted. */
    SearchTreeDeleteData(tree, id);
    return SearchTreeAddData(tree, id, name, nameLen, phone, phoneLen);
}

void SearchTreeFree(SearchTree* tree) {
    SearchTreeDropCache(tree);
    Array* all = &tree->SearchDataArray;
    /* Entries are freed once, through the main array; the other lists hold the same pointers and
       are only reset. */
    for (int64_t i = 0; i < all->size; ++i) SearchDataFree(tree, SearchDataAt(all, i));
    all->Reset(all);
    for (int i = 0; i < SEARCH_LIST_COUNT; ++i) tree->iCachedHits[i].Reset(&tree->iCachedHits[i]);
    if (tree->iPairHits) {
        for (int i = 0; i < SEARCH_PAIR_CODES; ++i) tree->iPairHits[i].Reset(&tree->iPairHits[i]);
        SearchFree(tree, tree->iPairHits);
        tree->iPairHits = NULL;
    }
    tree->iMatchTrace.Reset(&tree->iMatchTrace);
    /* The last parsed search text is owned by the tree. */
    SearchDataFree(tree, tree->iCurSeachData);
    tree->iCurSeachData = NULL;
    SearchFree(tree, tree->iMatchFunc);
    tree->iMatchFunc = NULL;
    SearchTreeFreeWork(tree);
}
