#ifndef KVN_SUBNUMBER_SEARCH_SEARCHINTERNAL_H
#define KVN_SUBNUMBER_SEARCH_SEARCHINTERNAL_H
/* Helpers shared by the engine's sources; not part of its interface. */

#include "subnumber/search/SearchTree.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The element at 0 <= index < size, without the range check of GetValue (hot loops). */
static inline int64_t SearchArrayAt(const Array* array, int64_t index) {
    return array->pIndexData[index / ARRAY_CHUNK_ELEMENTS][index % ARRAY_CHUNK_ELEMENTS];
}
/* The entry at 0 <= index < size of a list of entry pointers. */
static inline SearchData* SearchDataAt(const Array* list, int64_t index) {
    return (SearchData*)(intptr_t)SearchArrayAt(list, index);
}
/* The index of the first entry of a list whose id is not below `id`. */
int64_t SearchListLowerBound(const Array* list, int64_t id);
/* A new entry, or a parsed search text: blanks removed from the name, the phone text
 * copied with a terminator. Unset when memory runs out. */
SearchData* SearchDataCreate(int64_t id, const uint16_t* name, size_t nameLen, const uint16_t* phone,
                             size_t phoneLen);
void SearchDataFree(SearchData* data);
/* The list of a character without readings, by its folded code. */
int SearchListForFolded(uint16_t folded);
/* Sets how many nodes a name match makes before it remembers the states it found dead
 * (4,096 by default; results never depend on it); answers the previous value. */
int64_t SearchSetDeadStateThreshold(int64_t nodes);
/* Frees the polyphone table and the matching's work areas when the process exits. */
void SearchRegisterExitCleanup(void);

#ifdef __cplusplus
}
#endif

#endif
