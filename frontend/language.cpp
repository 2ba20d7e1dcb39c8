/*
 * Defines the language number that message routines read, initially 1.
 */
#include "frontend/language.h"

int UiLanguage = 1;
