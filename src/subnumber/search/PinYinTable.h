#ifndef KVN_SUBNUMBER_SEARCH_PINYINTABLE_H
#define KVN_SUBNUMBER_SEARCH_PINYINTABLE_H
/* The process-wide reading tables: syllables, their ranks, the default reading of every
 * character U+4E00..U+9FFF (all constant) and the polyphone table loaded once from
 * "multipy_unicode.dat". Any thread may read them, also while another loads the
 * polyphone table. */

#include "subnumber/search/Array.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PINYIN_SYLLABLE_COUNT = 406,
    PINYIN_EMPTY_SYLLABLE = 393, /* the empty text, never a reading */
    PINYIN_MAX_SYLLABLE_LENGTH = 6,
    PINYIN_MAX_READINGS = 5,
    PINYIN_CHAR_FIRST = 0x4E00,
    PINYIN_CHAR_LAST = 0x9FFF,
    PINYIN_CHAR_COUNT = PINYIN_CHAR_LAST - PINYIN_CHAR_FIRST + 1
};

/* The syllable texts by reading number. The order is part of the data format. */
extern const char* const PinYinSyllables[PINYIN_SYLLABLE_COUNT];
/* strlen of each syllable text. */
extern const uint8_t PinYinSyllableLength[PINYIN_SYLLABLE_COUNT];
/* Each syllable's place when all texts are sorted by bytes ("" 0, "a" 1, "zuo" 405). */
extern const uint16_t PinYinSyllableRank[PINYIN_SYLLABLE_COUNT];
/* Reading number + 1 of each character's default reading, 0 when it has none. */
extern const uint16_t PinYinCharTable[PINYIN_CHAR_COUNT];

typedef struct PinYinMultiEntry {
    uint16_t code;
    uint16_t count;
    uint16_t pReadings[PINYIN_MAX_READINGS];
} PinYinMultiEntry;

/* PinYinMultiEntry pointers sorted by code, each code at most once. */
extern Array PinYinMultiTable;

/* Loads the polyphone file once per process (until PinYinFreeMultiTable): the first call
 * reads it and marks the table loaded, also when the file cannot be read; a call on
 * another thread meanwhile returns once the table is complete. Answers 1 when this
 * call read the file, else 0. Lookups before the load find no polyphone. */
int PinYinLoadMultiTable(const char* path);
/* Frees the polyphone table and allows a later load; only while no thread looks up. */
void PinYinFreeMultiTable(void);
/* The polyphone entry of a character, or unset. */
const PinYinMultiEntry* PinYinFindMulti(uint16_t code);

/* The readings of one UTF-16 unit: writes its folded code and up to PINYIN_MAX_READINGS
 * reading numbers, answers their count. */
int PinYinGetReadings(uint16_t unit, uint16_t* folded, uint16_t readings[PINYIN_MAX_READINGS]);

#ifdef __cplusplus
}
#endif

#endif
