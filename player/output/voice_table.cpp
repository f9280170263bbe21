/*
 * Defines the global array of mixer voices, VoiceSlotCount slots long.
 */
#include "player/output/mix_voice.h"

MixVoice voices[VoiceSlotCount];
