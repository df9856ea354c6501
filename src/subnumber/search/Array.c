/*
 * A growable array of int64_t kept in fixed-size chunks listed in a pointer table, so growth never
 * moves existing elements. It gains one chunk at a time, and chunks are freed only by ArrayReset.
 * pDataEnd caches the slot just after the last element. Init sets function pointers for each
 * operation and an optional realloc-shaped allocator.
 */
#include "subnumber/search/Array.h"

#include "subnumber/search/SearchAssert.h"

#include <stdlib.h>
#include <string.h>

static void* ArrayAlloc(const Array* array, void* block, size_t size) {
    /* A custom allocator also receives size 0 requests and is expected to free the block for them. */
    if (array->pAlloc) return array->pAlloc(array->pAllocContext, block, size);
    /* Size 0 frees explicitly because realloc with size 0 is implementation-defined. */
    if (size == 0) {
        free(block);
        return NULL;
    }
    return realloc(block, size);
}

static int64_t* ArraySlot(const Array* array, int64_t index) {
    return &array->pIndexData[index / ARRAY_CHUNK_ELEMENTS][index % ARRAY_CHUNK_ELEMENTS];
}

static void ArraySetEnd(Array* array) {
    SEARCH_ASSERT(array->size >= 0 && array->size <= array->mallocsize);
    SEARCH_ASSERT(array->mallocsize == array->pIndexNum * ARRAY_CHUNK_ELEMENTS);
    /* NULL once every allocated slot is used, so ArrayAppend grows before it writes. */
    array->pDataEnd = array->size < array->mallocsize ? ArraySlot(array, array->size) : NULL;
}

/* Adds one chunk; 0 when 49 chunks exist or memory runs out. */
static int ArrayGrow(Array* array) {
    if (array->pIndexNum >= ARRAY_MAX_CHUNKS) return 0;
    if (!array->pIndexData) {
        /* The chunk table is allocated once with ARRAY_CHUNK_TABLE_SLOTS entries and then only
           filled in. */
        array->pIndexData = ArrayAlloc(array, NULL, ARRAY_CHUNK_TABLE_SLOTS * sizeof(int64_t*));
        if (!array->pIndexData) return 0;
        memset(array->pIndexData, 0, ARRAY_CHUNK_TABLE_SLOTS * sizeof(int64_t*));
    }
    int64_t* chunk = ArrayAlloc(array, NULL, ARRAY_CHUNK_ELEMENTS * sizeof(int64_t));
    if (!chunk) return 0;
    array->pIndexData[array->pIndexNum++] = chunk;
    array->mallocsize += ARRAY_CHUNK_ELEMENTS;
    ArraySetEnd(array);
    return 1;
}

void ArrayInit(Array* array) { ArrayInitWithAllocator(array, NULL, NULL); }

void ArrayInitWithAllocator(Array* array, SearchAllocFunc alloc, void* context) {
    /* Zeroing sets size, chunk count and table to empty; a NULL allocator selects the realloc and
       free path. */
    memset(array, 0, sizeof *array);
    array->Append = ArrayAppend;
    array->Insert = ArrayInsert;
    array->Remove = ArrayRemove;
    array->Reset = ArrayReset;
    array->GetValue = ArrayGetValue;
    array->pAlloc = alloc;
    array->pAllocContext = context;
}

int ArrayAppend(Array* array, int64_t value) {
    if (array->size >= array->mallocsize && !ArrayGrow(array)) return 0;
    *array->pDataEnd = value;
    array->size++;
    ArraySetEnd(array);
    return 1;
}

int ArrayInsert(Array* array, int64_t value, int64_t index) {
    if (index < 0 || index > array->size) return 0;
    if (array->size >= array->mallocsize && !ArrayGrow(array)) return 0;
    /* Move whole runs within a chunk, and one element across each chunk border. */
    int64_t i = array->size;
    while (i > index) {
        /* With chunk size C, size C + 1 and index 1: first pass moves element C to slot C + 1;
           second pass carries element C - 1 to slot C and moves 1..C-2 up by one. */
        int64_t chunkStart = (i - 1) - (i - 1) % ARRAY_CHUNK_ELEMENTS;
        int64_t from = chunkStart > index ? chunkStart : index;
        int64_t* base = array->pIndexData[chunkStart / ARRAY_CHUNK_ELEMENTS];
        int64_t offset = from - chunkStart;
        int64_t count = i - from;
        if (i % ARRAY_CHUNK_ELEMENTS == 0) {
            /* Slot i starts the next chunk: carry this chunk's last element over first. */
            *ArraySlot(array, i) = base[ARRAY_CHUNK_ELEMENTS - 1];
            count--;
        }
        memmove(base + offset + 1, base + offset, (size_t)count * sizeof(int64_t));
        i = from;
    }
    *ArraySlot(array, index) = value;
    array->size++;
    ArraySetEnd(array);
    return 1;
}

void ArrayRemove(Array* array, int64_t index) {
    if (index < 0 || index >= array->size) return;
    int64_t i = index;
    int64_t last = array->size - 1;
    while (i < last) {
        int64_t chunkStart = i - i % ARRAY_CHUNK_ELEMENTS;
        int64_t chunkEnd = chunkStart + ARRAY_CHUNK_ELEMENTS - 1; /* last slot of this chunk */
        int64_t* base = array->pIndexData[chunkStart / ARRAY_CHUNK_ELEMENTS];
        int64_t stop = chunkEnd < last ? chunkEnd : last;
        int64_t offset = i - chunkStart;
        memmove(base + offset, base + offset + 1, (size_t)(stop - i) * sizeof(int64_t));
        /* At a chunk border, the next chunk's first element fills this chunk's last slot; the old
           last slot falls outside size after the decrement. */
        if (stop == chunkEnd && stop < last) {
            /* Pull the first element of the next chunk into this chunk's last slot. */
            base[ARRAY_CHUNK_ELEMENTS - 1] = *ArraySlot(array, chunkEnd + 1);
            i = chunkEnd + 1;
        } else {
            i = stop;
        }
    }
    array->size--;
    ArraySetEnd(array);
}

void ArrayReset(Array* array) {
    if (array->pIndexData) {
        /* Frees every chunk and then the table, but keeps the function pointers and allocator, so
           the array can be used again. */
        for (int64_t i = 0; i < array->pIndexNum; ++i) ArrayAlloc(array, array->pIndexData[i], 0);
        ArrayAlloc(array, array->pIndexData, 0);
    }
    array->pIndexData = NULL;
    array->pIndexNum = 0;
    array->size = 0;
    array->mallocsize = 0;
    array->pDataEnd = NULL;
}

int64_t ArrayGetValue(const Array* array, int64_t index) {
    if (index < 0 || index >= array->size) return -1;
    return *ArraySlot(array, index);
}
