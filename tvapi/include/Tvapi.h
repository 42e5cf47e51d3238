#pragma once
// The shared header of the TV API layer, for its libraries and their hosts.

#include "BitmapInfo.h"
#include "MixerParam.h"
#include "TvapiEnums.h"
#include "TvapiHandle.h"
#include "TvapiMessages.h"
#include "TvapiResults.h"
#include "WindowsTypes.h"
