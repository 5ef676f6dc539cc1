#pragma once

#include <optional>
#include <string_view>

namespace Engine {

// Name and number of every key; the numbers are the ones script authors of mobile 3D games know.
// clang-format off
#define ENGINE_KEY_CODES(ENTRY)                                                                              \
    ENTRY(None, 0) ENTRY(Backspace, 8) ENTRY(Tab, 9) ENTRY(Clear, 12) ENTRY(Return, 13) ENTRY(Pause, 19)     \
    ENTRY(Escape, 27) ENTRY(Space, 32) ENTRY(Quote, 39) ENTRY(Comma, 44) ENTRY(Minus, 45)                    \
    ENTRY(Period, 46) ENTRY(Slash, 47) ENTRY(Alpha0, 48) ENTRY(Alpha1, 49) ENTRY(Alpha2, 50)                 \
    ENTRY(Alpha3, 51) ENTRY(Alpha4, 52) ENTRY(Alpha5, 53) ENTRY(Alpha6, 54) ENTRY(Alpha7, 55)                \
    ENTRY(Alpha8, 56) ENTRY(Alpha9, 57) ENTRY(Semicolon, 59) ENTRY(Equals, 61) ENTRY(LeftBracket, 91)        \
    ENTRY(Backslash, 92) ENTRY(RightBracket, 93) ENTRY(BackQuote, 96) ENTRY(A, 97) ENTRY(B, 98)              \
    ENTRY(C, 99) ENTRY(D, 100) ENTRY(E, 101) ENTRY(F, 102) ENTRY(G, 103) ENTRY(H, 104) ENTRY(I, 105)         \
    ENTRY(J, 106) ENTRY(K, 107) ENTRY(L, 108) ENTRY(M, 109) ENTRY(N, 110) ENTRY(O, 111) ENTRY(P, 112)        \
    ENTRY(Q, 113) ENTRY(R, 114) ENTRY(S, 115) ENTRY(T, 116) ENTRY(U, 117) ENTRY(V, 118) ENTRY(W, 119)        \
    ENTRY(X, 120) ENTRY(Y, 121) ENTRY(Z, 122) ENTRY(Delete, 127) ENTRY(Keypad0, 256) ENTRY(Keypad1, 257)     \
    ENTRY(Keypad2, 258) ENTRY(Keypad3, 259) ENTRY(Keypad4, 260) ENTRY(Keypad5, 261) ENTRY(Keypad6, 262)      \
    ENTRY(Keypad7, 263) ENTRY(Keypad8, 264) ENTRY(Keypad9, 265) ENTRY(KeypadPeriod, 266)                     \
    ENTRY(KeypadDivide, 267) ENTRY(KeypadMultiply, 268) ENTRY(KeypadMinus, 269) ENTRY(KeypadPlus, 270)       \
    ENTRY(KeypadEnter, 271) ENTRY(KeypadEquals, 272) ENTRY(UpArrow, 273) ENTRY(DownArrow, 274)               \
    ENTRY(RightArrow, 275) ENTRY(LeftArrow, 276) ENTRY(Insert, 277) ENTRY(Home, 278) ENTRY(End, 279)         \
    ENTRY(PageUp, 280) ENTRY(PageDown, 281) ENTRY(F1, 282) ENTRY(F2, 283) ENTRY(F3, 284) ENTRY(F4, 285)      \
    ENTRY(F5, 286) ENTRY(F6, 287) ENTRY(F7, 288) ENTRY(F8, 289) ENTRY(F9, 290) ENTRY(F10, 291)               \
    ENTRY(F11, 292) ENTRY(F12, 293) ENTRY(Numlock, 300) ENTRY(CapsLock, 301) ENTRY(ScrollLock, 302)          \
    ENTRY(RightShift, 303) ENTRY(LeftShift, 304) ENTRY(RightControl, 305) ENTRY(LeftControl, 306)            \
    ENTRY(RightAlt, 307) ENTRY(LeftAlt, 308) ENTRY(Mouse0, 323) ENTRY(Mouse1, 324) ENTRY(Mouse2, 325)        \
    ENTRY(Mouse3, 326) ENTRY(Mouse4, 327) ENTRY(Mouse5, 328) ENTRY(Mouse6, 329)
// clang-format on

#define ENGINE_KEY_CODE_ENUMERATOR(name, number) name = number,
enum class KeyCode { ENGINE_KEY_CODES(ENGINE_KEY_CODE_ENUMERATOR) };
#undef ENGINE_KEY_CODE_ENUMERATOR

// One past the largest key number.
inline constexpr int KEY_CODE_LIMIT = static_cast<int>(KeyCode::Mouse6) + 1;
// Mouse buttons 0 to MOUSE_BUTTON_COUNT - 1 are the keys Mouse0 onwards.
inline constexpr int MOUSE_BUTTON_COUNT = 7;

// The exact name ("Escape", "A", "Alpha1"), compared without case.
std::optional<KeyCode> KeyCodeFromName(std::string_view name);
// Empty for a number that is no key.
std::string_view KeyCodeName(KeyCode key);
// Throws std::out_of_range unless 0 <= button < MOUSE_BUTTON_COUNT.
KeyCode MouseButtonKey(int button);

} // namespace Engine
