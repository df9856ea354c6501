#ifndef KVN_SUBNUMBER_SEARCH_ARRAY_H
#define KVN_SUBNUMBER_SEARCH_ARRAY_H
/* A chunked array of 64-bit values (entry pointers, node pointers or identifiers).
 *
 * Element i lives in chunk i / 256 at slot i % 256. Chunks are added one at a time
 * and never move, so growing never moves existing elements. At most 49 chunks are
 * allocated (12,544 elements); past that Append and Insert answer 0 and change nothing.
 * The operations are reached through the pointers stored in every array. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ARRAY_CHUNK_ELEMENTS = 256,
    ARRAY_CHUNK_TABLE_SLOTS = 50,
    ARRAY_MAX_CHUNKS = 49,
    ARRAY_MAX_ELEMENTS = ARRAY_MAX_CHUNKS * ARRAY_CHUNK_ELEMENTS
};

typedef struct Array Array;

/* Where an array (and a search tree) takes its memory, as realloc does: a size of 0 frees
 * the block and answers unset; unset when the memory cannot be had (the block stays). */
typedef void* (*SearchAllocFunc)(void* context, void* block, size_t size);

struct Array {
    int64_t size;        /* number of elements */
    int64_t mallocsize;  /* element slots allocated, a multiple of 256 */
    int64_t** pIndexData;  /* chunk table (50 slots), allocated with the first chunk */
    int64_t pIndexNum;   /* chunks allocated */
    int64_t* pDataEnd;   /* the slot the next appended element goes to, or unset when full */
    int (*Append)(Array* array, int64_t value);
    int (*Insert)(Array* array, int64_t value, int64_t index);
    void (*Remove)(Array* array, int64_t index);
    void (*Reset)(Array* array);
    int64_t (*GetValue)(const Array* array, int64_t index);
    SearchAllocFunc pAlloc; /* unset: the C library's */
    void* pAllocContext;
};

/* An empty array with its operations set. Owns nothing until the first element. */
void ArrayInit(Array* array);
/* The same, taking its memory from `alloc` (unset: the C library's). */
void ArrayInitWithAllocator(Array* array, SearchAllocFunc alloc, void* context);

/* Appends; non-zero on success, 0 when the array cannot grow. */
int ArrayAppend(Array* array, int64_t value);
/* Puts the value at 0 <= index <= size, moving later elements up by one. 0 when the
 * array cannot grow or the index lies outside that range (nothing changes then). */
int ArrayInsert(Array* array, int64_t value, int64_t index);
/* Removes the element at 0 <= index < size, moving later elements down; else nothing. */
void ArrayRemove(Array* array, int64_t index);
/* Frees every chunk and the chunk table; the elements themselves are not freed. */
void ArrayReset(Array* array);
/* The element at 0 <= index < size, else -1. */
int64_t ArrayGetValue(const Array* array, int64_t index);

#ifdef __cplusplus
}
#endif

#endif
