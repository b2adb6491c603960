#include "movieplayer/script/as_builtin_names.h"

#include <cstring>
#include <new>

const char* const GMv_pASBuiltinTable[GASBuiltinConst_Count_] = {
    "",
    "Object",
    "Array",
    "String",
    "Number",
    "Boolean",
    "MovieClip",
    "Function",
    "Sound",
    "Button",
    "TextField",
    "Color",
    "Transform",
    "Matrix",
    "Point",
    "Rectangle",
    "ColorTransform",
    "capabilities",
    "Stage",
    "AsBroadcaster",
    "Date",
    "Selection",
    "IME",
    "XML",
    "XMLNode",
    "Math",
    "Key",
    "Mouse",
    "ExternalInterface",
    "MovieClipLoader",
    "BitmapData",
    "LoadVars",
    "TextFormat",
    "StyleSheet",
    "NetConnection",
    "NetStream",
    "Video",
    "BitmapFilter",
    "DropShadowFilter",
    "GlowFilter",
    "BlurFilter",
    "TextSnapshot",
    "SharedObject",
    "LocManager",
    "<unknown>",
    "<bad type>",
    "<undefined>",
    ".",
    "..",
    "undefined",
    "null",
    "true",
    "false",
    "string",
    "number",
    "boolean",
    "movieclip",
    "object",
    "function",
    "this",
    "super",
    "_global",
    "_root",
    "_parent",
    "_level0",
    "_level0.",
    "arguments",
    "callee",
    "caller",
    "gmvExtensions",
    "noInvisibleAdvance",
    "NaN",
    "Infinity",
    "-Infinity",
    "prototype",
    "__proto__",
    "constructor",
    "__constructor__",
    "_listeners",
    "__resolve",
    "[type Function]",
    "[type Object]",
    "[object Object]",
    "toString",
    "valueOf",
    "onSetFocus",
    "onKillFocus",
    "INVALID",
    "onPress",
    "onRelease",
    "onReleaseOutside",
    "onRollOver",
    "onRollOut",
    "onDragOver",
    "onDragOut",
    "@keyPress@",
    "@initialize@",
    "onLoad",
    "onUnload",
    "onEnterFrame",
    "onMouseDown",
    "onMouseUp",
    "onMouseMove",
    "onMouseWheel",
    "onKeyDown",
    "onKeyUp",
    "onData",
    "onConstruct",
    "onLoadStart",
    "onLoadError",
    "onLoadProgress",
    "onLoadInit",
    "onSockClose",
    "onSockConnect",
    "onSockData",
    "onSockXML",
    "onXMLLoad",
    "onXMLData",
    "width",
    "height",
    "useHandCursor",
    "x",
    "y",
    "xMin",
    "xMax",
    "yMin",
    "yMax",
    "hitArea",
    "setCursorType",
    "LEFT",
    "RIGHT",
    "MIDDLE",
    "ARROW",
    "HAND",
    "IBEAM",
    "0",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "rendererString",
    "rendererFloat",
    "rendererMatrix",
    "length",
};

GASStringBuiltinManager::GASStringBuiltinManager(GMemoryHeap* heap) : StringManager(heap)
{
    new (&EmptyName.Name) GASString(StringManager.GetEmptyStringNode());
    MakeBuiltins(false);
}

GASStringBuiltinManager::~GASStringBuiltinManager()
{
    for (NameSlot& slot : Builtins) slot.Name.~GASString();
    EmptyName.Name.~GASString();
}

void GASStringBuiltinManager::InitBuiltins()
{
    MakeBuiltins(true);
}

void GASStringBuiltinManager::MakeBuiltins(bool replace)
{
    for (unsigned i = 0; i < GASBuiltinConst_Count_; ++i) {
        const char* text = GMv_pASBuiltinTable[i];
        GASStringNode* node =
            StringManager.CreateConstStringNode(text, unsigned(strlen(text)), GASStringNode::Flag_Builtin);
        if (replace)
            Builtins[i].Name = GASString(node);
        else
            new (&Builtins[i].Name) GASString(node);
        // Resolved now, so old movies' case-insensitive compares against a
        // built-in name never resolve the built-in side.
        node->ResolveLowercase();
    }
}

void GASStringBuiltinManager::ReleaseBuiltins()
{
    for (NameSlot& slot : Builtins) slot.Name = EmptyName.Name;
}

GASString GASStringBuiltinManager::CreateConstString(const char* text)
{
    return GASString(StringManager.CreateConstStringNode(text, text ? unsigned(strlen(text)) : 0, 0));
}
