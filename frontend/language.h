// The message language chosen at start-up and the bilingual text pair.
#pragma once

// 1 = English, 2 = Russian. Written once at start-up, before any message can
// be shown; every message routine of every layer reads it. An inline
// variable, so this header needs no library: it sits under every layer.
inline int UiLanguage = 1;

// {English text, Russian text}; Russian texts are code page 866 bytes.
// Both texts carry the same format placeholders in the same order.
struct MessagePair {
    const char* english;
    const char* russian;

    // The text of the chosen language.
    const char* chosen() const { return UiLanguage == 2 ? russian : english; }
};
