#include "subnumber/search/SearchTree.h"

#include "subnumber/search/SearchInternal.h"

#include <stdlib.h>
#include <string.h>

int64_t SearchListLowerBound(const Array* list, int64_t id) {
    int64_t low = 0;
    int64_t high = list->size;
    while (low < high) {
        int64_t middle = low + (high - low) / 2;
        if (SearchDataAt(list, middle)->id < id) low = middle + 1;
        else high = middle;
    }
    return low;
}

static int64_t SearchListFind(const Array* list, int64_t id) {
    int64_t index = SearchListLowerBound(list, id);
    return index < list->size && SearchDataAt(list, index)->id == id ? index : -1;
}

SearchData* SearchDataCreate(int64_t id, const uint16_t* name, size_t nameLen, const uint16_t* phone,
                             size_t phoneLen) {
    size_t kept = 0;
    for (size_t i = 0; name && i < nameLen; ++i) kept += name[i] != ' ';
    /* The facts and the name's readings live right after the entry: a search that matches
     * many names reads each from one place. */
    SearchData* data = calloc(1, sizeof(SearchData) + sizeof(SearchEntryFacts) + kept * sizeof(UnitReadings));
    if (!data) return NULL;
    data->id = id;
    if (kept > 0) {
        data->pName = malloc(kept * sizeof(uint16_t));
        if (!data->pName) {
            SearchDataFree(data);
            return NULL;
        }
        for (size_t i = 0, k = 0; i < nameLen; ++i)
            if (name[i] != ' ') data->pName[k++] = name[i];
        data->nameLen = (int64_t)kept;
    }
    if (phone && phoneLen > 0) {
        data->pPhone = malloc((phoneLen + 1) * sizeof(uint16_t));
        if (!data->pPhone) {
            SearchDataFree(data);
            return NULL;
        }
        memcpy(data->pPhone, phone, phoneLen * sizeof(uint16_t));
        data->pPhone[phoneLen] = 0;
    }
    return data;
}

void SearchDataFree(SearchData* data) {
    if (!data) return;
    if (data->pFacts) {
        free(data->pFacts->pSortKey);
        free(data->pFacts->pPairs);
    }
    free(data->pPhone);
    free(data->pName);
    free(data);
}

void SearchTreeInit(SearchTree* tree) {
    ArrayInit(&tree->SearchDataArray);
    for (int i = 0; i < SEARCH_LIST_COUNT; ++i) ArrayInit(&tree->iCachedHits[i]);
    ArrayInit(&tree->iMatchTrace);
    tree->iPairHits = NULL;
    tree->iCache = NULL;
    tree->iCurSeachData = NULL;
    tree->iMatchFunc = NULL;
    PinYinComputeSyllableRank();
    SearchRegisterExitCleanup();
}

SearchData* SearchTreeFindData(const SearchTree* tree, int64_t id) {
    int64_t index = SearchListFind(&tree->SearchDataArray, id);
    return index < 0 ? NULL : SearchDataAt(&tree->SearchDataArray, index);
}

int SearchListForFolded(uint16_t folded) {
    if (folded >= 'a' && folded <= 'z') return folded - 'a';
    if (folded >= 'A' && folded <= 'Z') return folded - 'A';
    if (folded >= '0' && folded <= '9') return SEARCH_LIST_DIGITS + (folded - '0');
    return SEARCH_LIST_OTHER;
}

/* Inserts at the entry's sorted place unless it is there already; 0 when the list is full. */
static int SearchListFile(Array* list, SearchData* data) {
    int64_t index = SearchListLowerBound(list, data->id);
    if (index < list->size && SearchDataAt(list, index) == data) return 1;
    return list->Insert(list, (int64_t)(intptr_t)data, index);
}

static void SearchListUnfile(Array* list, const SearchData* data) {
    int64_t index = SearchListFind(list, data->id);
    if (index >= 0 && SearchDataAt(list, index) == data) list->Remove(list, index);
}

void SearchTreeDropCache(SearchTree* tree) {
    if (!tree->iCache) return;
    free(tree->iCache->pPhones);
    free(tree->iCache);
    tree->iCache = NULL;
}

static void SearchTreeUnfile(SearchTree* tree, const SearchData* data) {
    SearchTreeDropCache(tree);
    for (int i = 0; i < SEARCH_LIST_COUNT; ++i) SearchListUnfile(&tree->iCachedHits[i], data);
    if (tree->iPairHits && data->pFacts)
        for (int64_t i = 0; i < data->pFacts->pairCount; ++i)
            SearchListUnfile(&tree->iPairHits[data->pFacts->pPairs[i]], data);
}

int SearchTreeIndexData(SearchTree* tree, SearchData* data) {
    SearchTreeDropCache(tree);
    if (!data->pFacts && !SearchEntryMakeFacts(data)) return 0;
    if (!tree->iPairHits) {
        tree->iPairHits = malloc(SEARCH_PAIR_CODES * sizeof(Array));
        if (!tree->iPairHits) return 0;
        for (int i = 0; i < SEARCH_PAIR_CODES; ++i) ArrayInit(&tree->iPairHits[i]);
    }
    for (int64_t i = 0; i < data->pFacts->pairCount; ++i)
        if (!SearchListFile(&tree->iPairHits[data->pFacts->pPairs[i]], data)) return 0;
    if (!SearchListFile(&tree->iCachedHits[SEARCH_LIST_ALL], data)) return 0;
    for (int64_t i = 0; i < data->nameLen; ++i) {
        uint16_t folded;
        uint16_t readings[PINYIN_MAX_READINGS];
        int count = PinYinGetReadings(data->pName[i], &folded, readings);
        if (count == 0 && !SearchListFile(&tree->iCachedHits[SearchListForFolded(folded)], data)) return 0;
        for (int r = 0; r < count; ++r)
            if (!SearchListFile(&tree->iCachedHits[PinYinSyllables[readings[r]][0] - 'a'], data)) return 0;
    }
    return 1;
}

int SearchTreeAddData(SearchTree* tree, int64_t id, const uint16_t* name, size_t nameLen, const uint16_t* phone,
                      size_t phoneLen) {
    Array* all = &tree->SearchDataArray;
    int64_t index = SearchListLowerBound(all, id);
    if (index < all->size && SearchDataAt(all, index)->id == id) return 0;
    if (all->size >= ARRAY_MAX_ELEMENTS) return 0;
    SearchData* data = SearchDataCreate(id, name, nameLen, phone, phoneLen);
    if (!data) return 0;
    if (!SearchEntryMakeFacts(data)) {
        SearchDataFree(data);
        return 0;
    }
    if (!all->Insert(all, (int64_t)(intptr_t)data, index)) {
        SearchDataFree(data);
        return 0;
    }
    if (!SearchTreeIndexData(tree, data)) {
        /* Never half-filed: take back what was filed. */
        SearchTreeUnfile(tree, data);
        all->Remove(all, index);
        SearchDataFree(data);
        return 0;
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
    SearchDataFree(data);
}

int SearchTreeReplaceData(SearchTree* tree, int64_t id, const uint16_t* name, size_t nameLen, const uint16_t* phone,
                          size_t phoneLen) {
    SearchTreeDeleteData(tree, id);
    return SearchTreeAddData(tree, id, name, nameLen, phone, phoneLen);
}

void SearchTreeFree(SearchTree* tree) {
    SearchTreeDropCache(tree);
    Array* all = &tree->SearchDataArray;
    for (int64_t i = 0; i < all->size; ++i) SearchDataFree(SearchDataAt(all, i));
    all->Reset(all);
    for (int i = 0; i < SEARCH_LIST_COUNT; ++i) tree->iCachedHits[i].Reset(&tree->iCachedHits[i]);
    if (tree->iPairHits) {
        for (int i = 0; i < SEARCH_PAIR_CODES; ++i) tree->iPairHits[i].Reset(&tree->iPairHits[i]);
        free(tree->iPairHits);
        tree->iPairHits = NULL;
    }
    tree->iMatchTrace.Reset(&tree->iMatchTrace);
    SearchDataFree(tree->iCurSeachData);
    tree->iCurSeachData = NULL;
    free(tree->iMatchFunc);
    tree->iMatchFunc = NULL;
    SearchTreeFreeWorkAreas();
}
