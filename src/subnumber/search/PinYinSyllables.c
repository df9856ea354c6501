/*
 * Keeps the syllable texts and their lengths by reading number, and works out each syllable's rank
 * in the byte order of the texts. PinYinComputeSyllableRank sorts the reading numbers by their
 * texts and inverts that order into PinYinSyllableRank. Until it has run, the rank table holds
 * only zeros, so sort keys that take PinYinSyllableRank of a reading see every syllable as equal.
 * Later calls return at once through a static flag.
 */
#include "subnumber/search/PinYinTable.h"

#include <stdlib.h>
#include <string.h>

/* Reading numbers are indexes into this table, so its order is data format: fou follows
 * fu, ji sits after ge, qiao after jiang and yao after nue; 393 is the empty text and
 * 394..405 were added later ("v" stands for u with diaeresis). */
const char* const PinYinSyllables[PINYIN_SYLLABLE_COUNT] = {
    "a", "ai", "an", "ang", "ao", "ba", "bai", "ban", "bang", "bao", "bei", "ben",
    "beng", "bi", "bian", "biao", "bie", "bin", "bing", "bo", "bu", "ca", "cai", "can",
    "cang", "cao", "ce", "ceng", "cha", "chai", "chan", "chang", "chao", "che", "chen", "cheng",
    "chi", "chong", "chou", "chu", "chuai", "chuan", "chuang", "chui", "chun", "chuo", "ci", "cong",
    "cou", "cu", "cuan", "cui", "cun", "cuo", "da", "dai", "dan", "dang", "dao", "de",
    "deng", "di", "dian", "diao", "die", "ding", "diu", "dong", "dou", "du", "duan", "dui",
    "dun", "duo", "e", "en", "er", "fa", "fan", "fang", "fei", "fen", "feng", "fu",
    "fou", "ga", "gai", "gan", "gang", "gao", "ge", "ji", "gen", "geng", "gong", "gou",
    "gu", "gua", "guai", "guan", "guang", "gui", "gun", "guo", "ha", "hai", "han", "hang",
    "hao", "he", "hei", "hen", "heng", "hong", "hou", "hu", "hua", "huai", "huan", "huang",
    "hui", "hun", "huo", "jia", "jian", "jiang", "qiao", "jiao", "jie", "jin", "jing", "jiong",
    "jiu", "ju", "juan", "jue", "jun", "ka", "kai", "kan", "kang", "kao", "ke", "ken",
    "keng", "kong", "kou", "ku", "kua", "kuai", "kuan", "kuang", "kui", "kun", "kuo", "la",
    "lai", "lan", "lang", "lao", "le", "lei", "leng", "li", "lia", "lian", "liang", "liao",
    "lie", "lin", "ling", "liu", "long", "lou", "lu", "luan", "lue", "lun", "luo", "ma",
    "mai", "man", "mang", "mao", "me", "mei", "men", "meng", "mi", "mian", "miao", "mie",
    "min", "ming", "miu", "mo", "mou", "mu", "na", "nai", "nan", "nang", "nao", "ne",
    "nei", "nen", "neng", "ni", "nian", "niang", "niao", "nie", "nin", "ning", "niu", "nong",
    "nu", "nuan", "nue", "yao", "nuo", "o", "ou", "pa", "pai", "pan", "pang", "pao",
    "pei", "pen", "peng", "pi", "pian", "piao", "pie", "pin", "ping", "po", "pou", "pu",
    "qi", "qia", "qian", "qiang", "qie", "qin", "qing", "qiong", "qiu", "qu", "quan", "que",
    "qun", "ran", "rang", "rao", "re", "ren", "reng", "ri", "rong", "rou", "ru", "ruan",
    "rui", "run", "ruo", "sa", "sai", "san", "sang", "sao", "se", "sen", "seng", "sha",
    "shai", "shan", "shang", "shao", "she", "shen", "sheng", "shi", "shou", "shu", "shua", "shuai",
    "shuan", "shuang", "shui", "shun", "shuo", "si", "song", "sou", "su", "suan", "sui", "sun",
    "suo", "ta", "tai", "tan", "tang", "tao", "te", "teng", "ti", "tian", "tiao", "tie",
    "ting", "tong", "tou", "tu", "tuan", "tui", "tun", "tuo", "wa", "wai", "wan", "wang",
    "wei", "wen", "weng", "wo", "wu", "xi", "xia", "xian", "xiang", "xiao", "xie", "xin",
    "xing", "xiong", "xiu", "xu", "xuan", "xue", "xun", "ya", "yan", "yang", "ye", "yi",
    "yin", "ying", "yo", "yong", "you", "yu", "yuan", "yue", "yun", "za", "zai", "zan",
    "zang", "zao", "ze", "zei", "zen", "zeng", "zha", "zhai", "zhan", "zhang", "zhao", "zhe",
    "zhen", "zheng", "zhi", "zhong", "zhou", "zhu", "zhua", "zhuai", "zhuan", "zhuang", "zhui", "zhun",
    "zhuo", "zi", "zong", "zou", "zu", "zuan", "zui", "zun", "zuo", "", "ei", "m",
    "n", "dia", "cen", "nou", "jv", "qv", "xv", "lv", "nv", "fo",
};

/* The length of each syllable text, by reading number. */
const uint8_t PinYinSyllableLength[PINYIN_SYLLABLE_COUNT] = {
    1, 2, 2, 3, 2, 2, 3, 3, 4, 3, 3, 3, 4, 2, 4, 4, 3, 3, 4, 2, 2, 2, 3, 3, 4, 3, 2, 4, 3, 4, 4, 5,
    4, 3, 4, 5, 3, 5, 4, 3, 5, 5, 6, 4, 4, 4, 2, 4, 3, 2, 4, 3, 3, 3, 2, 3, 3, 4, 3, 2, 4, 2, 4, 4,
    3, 4, 3, 4, 3, 2, 4, 3, 3, 3, 1, 2, 2, 2, 3, 4, 3, 3, 4, 2, 3, 2, 3, 3, 4, 3, 2, 2, 3, 4, 4, 3,
    2, 3, 4, 4, 5, 3, 3, 3, 2, 3, 3, 4, 3, 2, 3, 3, 4, 4, 3, 2, 3, 4, 4, 5, 3, 3, 3, 3, 4, 5, 4, 4,
    3, 3, 4, 5, 3, 2, 4, 3, 3, 2, 3, 3, 4, 3, 2, 3, 4, 4, 3, 2, 3, 4, 4, 5, 3, 3, 3, 2, 3, 3, 4, 3,
    2, 3, 4, 2, 3, 4, 5, 4, 3, 3, 4, 3, 4, 3, 2, 4, 3, 3, 3, 2, 3, 3, 4, 3, 2, 3, 3, 4, 2, 4, 4, 3,
    3, 4, 3, 2, 3, 2, 2, 3, 3, 4, 3, 2, 3, 3, 4, 2, 4, 5, 4, 3, 3, 4, 3, 4, 2, 4, 3, 3, 3, 1, 2, 2,
    3, 3, 4, 3, 3, 3, 4, 2, 4, 4, 3, 3, 4, 2, 3, 2, 2, 3, 4, 5, 3, 3, 4, 5, 3, 2, 4, 3, 3, 3, 4, 3,
    2, 3, 4, 2, 4, 3, 2, 4, 3, 3, 3, 2, 3, 3, 4, 3, 2, 3, 4, 3, 4, 4, 5, 4, 3, 4, 5, 3, 4, 3, 4, 5,
    5, 6, 4, 4, 4, 2, 4, 3, 2, 4, 3, 3, 3, 2, 3, 3, 4, 3, 2, 4, 2, 4, 4, 3, 4, 4, 3, 2, 4, 3, 3, 3,
    2, 3, 3, 4, 3, 3, 4, 2, 2, 2, 3, 4, 5, 4, 3, 3, 4, 5, 3, 2, 4, 3, 3, 2, 3, 4, 2, 2, 3, 4, 2, 4,
    3, 2, 4, 3, 3, 2, 3, 3, 4, 3, 2, 3, 3, 4, 3, 4, 4, 5, 4, 3, 4, 5, 3, 5, 4, 3, 4, 5, 5, 6, 4, 4,
    4, 2, 4, 3, 2, 4, 3, 3, 3, 0, 2, 1, 1, 3, 3, 3, 2, 2, 2, 2, 2, 2,
};

/* Filled only by PinYinComputeSyllableRank: rank of reading number, 0 for the syllable whose text
   sorts first. */
uint16_t PinYinSyllableRank[PINYIN_SYLLABLE_COUNT];

/* qsort comparator over reading numbers, not texts: both sides are indexes into PinYinSyllables,
   compared by strcmp on their bytes. The empty text is a prefix of every other text, so it sorts
   before all of them. */
static int PinYinSyllableCompare(const void* a, const void* b) {
    return strcmp(PinYinSyllables[*(const uint16_t*)a], PinYinSyllables[*(const uint16_t*)b]);
}

/* Ranks are places in byte order, not reading numbers, because the syllable table's own order is
   fixed by the data format and is not alphabetical. */
void PinYinComputeSyllableRank(void) {
    /* Set only after the whole rank table is written, so a call that sees it set finds a complete
       table. */
    static int computed = 0;
    if (computed) return;
    /* One reading number per syllable on the stack; 406 fits a uint16_t, as do the loop counters. */
    uint16_t order[PINYIN_SYLLABLE_COUNT];
    for (uint16_t i = 0; i < PINYIN_SYLLABLE_COUNT; ++i) order[i] = i;
    /* Sorts the reading numbers into text order, leaving the texts themselves in place. */
    qsort(order, PINYIN_SYLLABLE_COUNT, sizeof order[0], PinYinSyllableCompare);
    /* Inverts the sorted order: order[rank] is the reading at that place, so the reading gets that
       place as its rank. Reading 393 has the empty text, sorts to order[0] and so gets
       PinYinSyllableRank[393] = 0. */
    for (uint16_t rank = 0; rank < PINYIN_SYLLABLE_COUNT; ++rank) PinYinSyllableRank[order[rank]] = rank;
    computed = 1;
}
