// What quarn-xm play says when the output stream does not start.
#pragma once
#include <string>

#include "player/output/output_stream.h"

// The one-line message for failure, each failure with its own reason.
std::string startFailureMessage(StreamStartFailure failure);
