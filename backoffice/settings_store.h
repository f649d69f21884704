#pragma once
/*
 * The desk's settings store: four functions, exported by name from the
 * shared library qord_settings, that read and write single values of the
 * per-user settings with the same rules for every program that uses them.
 *
 * Settings live in keys named by paths such as
 * "Software\Halvane Trading\QORD\KLM\OrderEntry" under a root; the only
 * root is HKEY_CURRENT_USER, the current user's settings file (INI format):
 * $QORD_SETTINGS_FILE when set, else
 * $XDG_CONFIG_HOME/Halvane Trading/QORD.ini (~/.config when unset).
 * Each key is one INI section. A string value is stored as its text, a
 * number as "dword:" followed by eight hex digits (a string that would
 * begin with "dword:" or "sz:" is stored behind "sz:").
 *
 * Paths, names and texts are NUL-terminated UTF-16. A string value
 * occupies 2 x (characters + 1) bytes, its terminator included; a number 4.
 * Capacities count UTF-16 characters with the terminator, so a capacity of
 * 7 admits 6 characters. Nothing is logged; a failure shows only in the
 * result. The functions keep no state and may be called from any thread.
 */
#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#include <uchar.h>
#endif

#define QORD_SETTINGS_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t QordRegistryRoot;
#define HKEY_CURRENT_USER ((QordRegistryRoot)0x80000001u)

/* Reads a value of at most 4 bytes (any type) into *value: 1 when read,
 * 0 otherwise (no such value, a longer one, an unknown root or key path,
 * an unreadable file); *value keeps its content on 0. */
QORD_SETTINGS_API int GetRegDword(QordRegistryRoot root, const char16_t* keyPath, const char16_t* valueName,
                                  uint32_t* value);

/* Reads a value into buffer (capacity in UTF-16 characters, terminator
 * included): the number of bytes read, terminator included, or 0 when the
 * value is absent or needs more than capacity characters. Never writes
 * past buffer[capacity - 1], and a read text is always terminated; on 0 the
 * buffer keeps its content. */
QORD_SETTINGS_API int GetRegString(QordRegistryRoot root, const char16_t* keyPath, const char16_t* valueName,
                                   char16_t* buffer, uint32_t capacity);

/* Writes a number: 1 when written, 0 otherwise. */
QORD_SETTINGS_API int SetRegDword(QordRegistryRoot root, const char16_t* keyPath, const char16_t* valueName,
                                  uint32_t value);

/* Writes a string: its length in characters when written (so 0 for an
 * empty text), 0 when the write failed. */
QORD_SETTINGS_API int SetRegString(QordRegistryRoot root, const char16_t* keyPath, const char16_t* valueName,
                                   const char16_t* text);

#ifdef __cplusplus
}
#endif
