#pragma once

namespace kelvanorix {

// The computer keyboard as a piano, as trackers and sequencers map it: the row from Z plays the
// octave from C3 (Z C, S C#, X D … M B, then , C4), the row from Q the octave from C4 (Q C,
// 2 C#, W D … U B, then I C5 up to P E5). The keys are Qt's key codes of a US layout.
int noteOfKey(int qtKey);

} // namespace kelvanorix
