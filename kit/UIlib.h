#pragma once
// Everything the windows use of the kit.
#include "kit/UIBase.h"
#include "kit/UICommonControls.h"
#include "kit/UIContainer.h"
#include "kit/UIControl.h"
#include "kit/UIDlgBuilder.h"
#include "kit/UIEdit.h"
#include "kit/UIList.h"
#include "kit/UIManager.h"
#include "kit/UIRender.h"
#include "kit/UIUtil.h"
