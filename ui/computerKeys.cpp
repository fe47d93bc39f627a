/*
 * Translates a Qt key code into a MIDI note number by searching a fixed table, and gives -1 for a
 * key without a note.
 */
#include "ui/computerKeys.h"

#include <Qt>

namespace kelvanorix {

int noteOfKey(int qtKey) {
    struct place {
        int key;
        int note;
    };
    // The two rows overlap: comma and Q both give 60, slash and E both give 64. No key stands
    // twice, so the order of the entries doesn't matter.
    static constexpr place keys[] = {
        {Qt::Key_Z, 48},     {Qt::Key_S, 49}, {Qt::Key_X, 50},      {Qt::Key_D, 51},
        {Qt::Key_C, 52},     {Qt::Key_V, 53}, {Qt::Key_G, 54},      {Qt::Key_B, 55},
        {Qt::Key_H, 56},     {Qt::Key_N, 57}, {Qt::Key_J, 58},      {Qt::Key_M, 59},
        {Qt::Key_Comma, 60}, {Qt::Key_L, 61}, {Qt::Key_Period, 62}, {Qt::Key_Semicolon, 63},
        {Qt::Key_Slash, 64}, {Qt::Key_Q, 60}, {Qt::Key_2, 61},      {Qt::Key_W, 62},
        {Qt::Key_3, 63},     {Qt::Key_E, 64}, {Qt::Key_R, 65},      {Qt::Key_5, 66},
        {Qt::Key_T, 67},     {Qt::Key_6, 68}, {Qt::Key_Y, 69},      {Qt::Key_7, 70},
        {Qt::Key_U, 71},     {Qt::Key_I, 72}, {Qt::Key_9, 73},      {Qt::Key_O, 74},
        {Qt::Key_0, 75},     {Qt::Key_P, 76},
    };
    for (const place& p : keys)
        if (p.key == qtKey)
            return p.note;
    return -1;
}

} // namespace kelvanorix
