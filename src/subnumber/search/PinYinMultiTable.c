#include "subnumber/search/PinYinTable.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

Array PinYinMultiTable;

enum { PINYIN_READ_BLOCK = 1024, PINYIN_ENTRY_CODE_FLOOR = 4096 };

/* Set (release) once the table is complete, cleared by a free; loads and frees take the
 * lock, so a second load waits for the first rather than reading a table being built. */
static int multiTableLoaded = 0;
static pthread_mutex_t multiTableLock = PTHREAD_MUTEX_INITIALIZER;
/* The entries of U+4E00..U+9FFF by code, so reading lookups need no search. */
static const PinYinMultiEntry* multiByCharacter[PINYIN_CHAR_COUNT];

static const PinYinMultiEntry* PinYinMultiAt(int64_t index) {
    return (const PinYinMultiEntry*)(intptr_t)PinYinMultiTable.GetValue(&PinYinMultiTable, index);
}

/* The index of the first entry whose code is not below `code`. */
static int64_t PinYinMultiLowerBound(uint16_t code) {
    int64_t low = 0;
    int64_t high = PinYinMultiTable.size;
    while (low < high) {
        int64_t middle = low + (high - low) / 2;
        if (PinYinMultiAt(middle)->code < code) low = middle + 1;
        else high = middle;
    }
    return low;
}

const PinYinMultiEntry* PinYinFindMulti(uint16_t code) {
    if (!__atomic_load_n(&multiTableLoaded, __ATOMIC_ACQUIRE)) return NULL;
    if (code >= PINYIN_CHAR_FIRST && code <= PINYIN_CHAR_LAST) return multiByCharacter[code - PINYIN_CHAR_FIRST];
    int64_t index = PinYinMultiLowerBound(code);
    if (index < PinYinMultiTable.size && PinYinMultiAt(index)->code == code) return PinYinMultiAt(index);
    return NULL;
}

/* Files a new entry at its sorted place; unset when the code is known or the table is full. */
static PinYinMultiEntry* PinYinOpenEntry(uint16_t code) {
    int64_t index = PinYinMultiLowerBound(code);
    if (index < PinYinMultiTable.size && PinYinMultiAt(index)->code == code) return NULL;
    PinYinMultiEntry* entry = calloc(1, sizeof *entry);
    if (!entry) return NULL;
    entry->code = code;
    if (!PinYinMultiTable.Insert(&PinYinMultiTable, (int64_t)(intptr_t)entry, index)) {
        free(entry);
        return NULL;
    }
    if (code >= PINYIN_CHAR_FIRST && code <= PINYIN_CHAR_LAST) multiByCharacter[code - PINYIN_CHAR_FIRST] = entry;
    return entry;
}

typedef struct PinYinTokenizer {
    uint64_t hex;     /* the token in base 16, letters counting 10 ("A") to 35 ("Z"), wrapping */
    uint64_t decimal; /* the digits after the token's last letter, wrapping */
    int inToken;
    PinYinMultiEntry* open; /* the entry readings go to, or unset */
} PinYinTokenizer;

static void PinYinEndToken(PinYinTokenizer* t) {
    if (!t->inToken) return;
    if (t->hex > PINYIN_ENTRY_CODE_FLOOR) {
        t->open = PinYinOpenEntry((uint16_t)(t->hex & 0xFFFF));
    } else if (t->decimal != 0 && t->open && t->open->count < PINYIN_MAX_READINGS &&
               t->decimal < PINYIN_SYLLABLE_COUNT && t->decimal != PINYIN_EMPTY_SYLLABLE) {
        t->open->pReadings[t->open->count++] = (uint16_t)t->decimal;
    }
    t->hex = 0;
    t->decimal = 0;
    t->inToken = 0;
}

static void PinYinTokenByte(PinYinTokenizer* t, unsigned char byte) {
    if (byte >= '0' && byte <= '9') {
        t->hex = t->hex * 16u + (uint64_t)(byte - '0');
        t->decimal = t->decimal * 10u + (uint64_t)(byte - '0');
        t->inToken = 1;
    } else if (byte >= 'A' && byte <= 'Z') {
        t->hex = t->hex * 16u + (uint64_t)(byte - 'A' + 10);
        t->decimal = 0;
        t->inToken = 1;
    } else {
        PinYinEndToken(t);
    }
}

/* Fills the table from `path`; 1 when the file was read. */
static int PinYinReadMultiTable(const char* path) {
    ArrayInit(&PinYinMultiTable);
    FILE* file = path ? fopen(path, "rb") : NULL;
    if (!file) return 0;
    PinYinTokenizer tokenizer = {0, 0, 0, NULL};
    unsigned char block[PINYIN_READ_BLOCK];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        for (size_t i = 0; i < got; ++i) PinYinTokenByte(&tokenizer, block[i]);
    PinYinEndToken(&tokenizer);
    fclose(file);
    return 1;
}

int PinYinLoadMultiTable(const char* path) {
    if (__atomic_load_n(&multiTableLoaded, __ATOMIC_ACQUIRE)) return 0;
    pthread_mutex_lock(&multiTableLock);
    int read = 0;
    if (!__atomic_load_n(&multiTableLoaded, __ATOMIC_RELAXED)) {
        read = PinYinReadMultiTable(path);
        __atomic_store_n(&multiTableLoaded, 1, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&multiTableLock);
    return read;
}

void PinYinFreeMultiTable(void) {
    pthread_mutex_lock(&multiTableLock);
    if (__atomic_load_n(&multiTableLoaded, __ATOMIC_RELAXED)) {
        __atomic_store_n(&multiTableLoaded, 0, __ATOMIC_RELEASE);
        for (int64_t i = 0; i < PinYinMultiTable.size; ++i)
            free((void*)(intptr_t)PinYinMultiTable.GetValue(&PinYinMultiTable, i));
        PinYinMultiTable.Reset(&PinYinMultiTable);
        memset(multiByCharacter, 0, sizeof multiByCharacter);
    }
    pthread_mutex_unlock(&multiTableLock);
}

int PinYinGetReadings(uint16_t unit, uint16_t* folded, uint16_t readings[PINYIN_MAX_READINGS]) {
    *folded = unit;
    if (unit >= 0xFF00) {
        /* Full-width forms: capitals fold to a-z; nothing in this block has a reading. */
        if ((unit & 0xFF) > 32) *folded = (uint16_t)((unit & 0xFF) + 64);
        return 0;
    }
    if (unit < PINYIN_CHAR_FIRST || unit > PINYIN_CHAR_LAST) return 0;
    uint16_t value = PinYinCharTable[unit - PINYIN_CHAR_FIRST];
    if (value == 0) return 0;
    const PinYinMultiEntry* entry = PinYinFindMulti(unit);
    if (!entry) {
        readings[0] = (uint16_t)(value - 1);
        return 1;
    }
    for (int i = 0; i < entry->count; ++i) readings[i] = entry->pReadings[i];
    return entry->count;
}
