// The executor's own message pairs {English, Russian (CP866)}.
#pragma once

#include "frontend/language.h"
#include "platform/cp866.h"

namespace executor_messages {

// ---- hand-over ------------------------------------------------------------
inline constexpr MessagePair BackendArgument{"BACKEND requires a sequence of length 4",
                                             "BACKEND requires a sequence of length 4"};
// The three %d take i, word and len in that order in both languages, so one argument list fits
// either text. A change to the conversions of one text has to be made in the other too. Cyrillic
// literals carry _cp866 to become CP866 bytes; an ASCII-only text, as in the pair above, reads the
// same in CP866 and does without it.
inline constexpr MessagePair BadIlOpcode{"BAD IL OPCODE: i is %d, word is %d, len is %d",
                                         "НЕГОДНЫЙ КОД IL: i - %d, word - %d, len - %d"_cp866};
inline constexpr MessagePair UnknownIlOpcode{"UNKNOWN IL OPCODE", "НЕДОПУСТИМЫЙ КОД IL"_cp866};

// ---- the loop --------------------------------------------------------------
inline constexpr MessagePair RuntimeBadOpcode{"Runtime bad opcode (%d) at %lx",
                                              "при исполнении неверный код операции (%d) по %lx"_cp866};
inline constexpr MessagePair ConditionNotAtom{"true/false condition must be an ATOM",
                                              "условие истина/ложь должно быть АТОМОМ"_cp866};
// The %s takes the variable's name as a C string. Russian puts the name in mid-sentence too, so it
// has to stand there uninflected.
inline constexpr MessagePair NotAssigned{"variable %s has not been assigned a value",
                                         "переменной %s величина присвоена не была"_cp866};
// The \n splits the text over two lines, and only the second line tells this failure from the one
// for assigning, so the two pairs have to keep their endings apart.
inline constexpr MessagePair SubscriptAtomReading{"attempt to subscript an atom\n(reading from it)",
                                                  "попытка индексирования атома\n(чтение из атома)"_cp866};
inline constexpr MessagePair SubscriptAtomAssigning{"attempt to subscript an atom\n(assigning to it)",
                                                    "попытка индексирования атома\n(присваивание атому)"_cp866};
inline constexpr MessagePair AppendNotSequence{"first argument of append must be a sequence",
                                               "первый аргумент append() должен быть типа ряд"_cp866};
inline constexpr MessagePair PrependNotSequence{"first argument of prepend must be a sequence",
                                                "первый аргумент prepend() должен быть типа ряд"_cp866};
// The bound is inclusive: 1 is the smallest argument the text allows, while 0 falls under it.
inline constexpr MessagePair RandBelowOne{"argument to rand() must be >= 1", "аргумент для rand() должен быть >= 1"_cp866};
// The loop's variable, limit and increment each have a pair of their own, so that the text alone
// tells which of the three values was a sequence.
inline constexpr MessagePair ForVariableNotAtom{"for-loop variable is not an atom",
                                                "переменная цикла for должна быть атомом"_cp866};
inline constexpr MessagePair ForLimitNotAtom{"for-loop limit is not an atom", "предел цикла for должен быть атомом"_cp866};
inline constexpr MessagePair ForIncrementNotAtom{"for-loop increment is not an atom",
                                                 "шаг цикла for должен быть атомом"_cp866};
// The texts name the arguments by their place in the call, not as line and column, so the pair has
// to follow the argument order: line first, then column.
inline constexpr MessagePair PositionLine{"first argument of position() is not an atom",
                                          "первый аргумент position() должен быть атомом"_cp866};
inline constexpr MessagePair PositionColumn{"second argument of position() is not an atom",
                                            "второй аргумент position() должен быть атомом"_cp866};
inline constexpr MessagePair AbortNotAtom{"argument to abort() must be an atom", "аргумент abort() должен быть атомом"_cp866};

// ---- raw memory ------------------------------------------------------------
inline constexpr MessagePair PeekCountNegative{"number of bytes to peek is less than 0",
                                               "число байтов для peek() должно быть положительным"_cp866};
// Two shapes are accepted, so a sequence of 1 or 3 elements gets this text just as one of another
// length would.
inline constexpr MessagePair PeekArgument{"argument to peek() must be an atom or a 2-element sequence",
                                          "аргумент peek() должен быть атомом или 2-х элементным рядом"_cp866};
inline constexpr MessagePair PokeAddress{"first argument to poke must be an atom",
                                         "первый аргумент poke() должен быть атомом"_cp866};
// The English text is the same as that of Poke4Element. The pairs stay separate because the
// Russian texts name the routine, poke() here and poke4() there; merging them would make one of
// the two name the wrong routine.
inline constexpr MessagePair PokeElement{"sequence to be poked must only contain atoms",
                                         "ряд, подаваемый в poke(), должен состоять только из атомов"_cp866};
inline constexpr MessagePair Poke4Address{"first argument to poke4 must be an atom",
                                          "первый аргумент poke4() должен быть атомом"_cp866};
inline constexpr MessagePair Poke4Element{"sequence to be poked must only contain atoms",
                                          "ряд, подаваемый в poke4(), должен содержать только атомы"_cp866};
// A value such as 4294967296 (2^32) needs 33 bits and is beyond this limit.
inline constexpr MessagePair Poke4Range{"poke4 is limited to 32-bit numbers",
                                        "действие poke4() ограничено 32-битными числами"_cp866};
inline constexpr MessagePair CallNotAtom{"argument to call() must be an atom", "аргумент call() должен быть атомом"_cp866};

// ---- calls -----------------------------------------------------------------
inline constexpr MessagePair NoReturnValue{"attempt to exit a function without returning a value",
                                           "попытка выхода из функции без выдачи результата"_cp866};
// There is no %s here, unlike in the pairs that follow: an id that stands for no routine gives no
// name to print.
inline constexpr MessagePair InvalidRoutineId{"invalid routine id", "неверный номер подпрограммы"_cp866};
// This pair and the next are opposites: here a value is wanted from a routine that gives none,
// there a routine gives a value that nothing takes. Both expect the routine's name without
// parentheses, since the text adds ().
inline constexpr MessagePair ProcedureHasNoValue{"%s() does not return a value", "%s() должна выдавать величину"_cp866};
inline constexpr MessagePair ValueMustBeUsed{"the value returned by %s() must be assigned or used",
                                             "величина, выдаваемая %s(), должна быть присвоена или использована"_cp866};
// Even a single argument has to come inside a sequence, as a bare atom is no list.
inline constexpr MessagePair ArgumentListNotSequence{"argument list must be a sequence",
                                                     "список аргументов должен быть типа ряд"_cp866};
// The arguments are the name, the expected count, a plural ending and the count passed. With f, 2,
// "s" and 3 the English reads "call to f() via routine-id should pass 2 arguments, not 3"; for a
// count of 1 the ending is "". The ending depends on the language: Russian has аргумент for 1,
// аргумента for 2 and аргументов for 5, so an English "s" cannot serve both texts.
inline constexpr MessagePair WrongArgumentCount{"call to %s() via routine-id should pass %d argument%s, not %d",
                                                "вызов %s() по ее номеру требует %d аргумент%s, а не %d"_cp866};

}  // namespace executor_messages
