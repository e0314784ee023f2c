#pragma once
// The information-element message encoding: messages, IEs, fields, IE
// arrays, field arrays, enumeration fields and message fields.
#include "framework/messaging/Coding.h"
#include "framework/messaging/Construction.h"
#include "framework/messaging/FieldArray.h"
#include "framework/messaging/Fields.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/IEArray.h"
#include "framework/messaging/IEHash.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/MessageField.h"
