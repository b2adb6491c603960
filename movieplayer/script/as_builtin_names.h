#pragma once

// The fixed vocabulary of the script machine, interned once per movie so
// that any part of the machine takes a name's node by its number.

#include <cstdint>

#include "movieplayer/script/as_string.h"
#include "movieplayer/script/as_string_manager.h"

enum GASBuiltinType : unsigned {
    // The empty text.
    GASBuiltin_Empty = 0,
    // Class names: also the keys of the built-in classes and their prototypes.
    GASBuiltin_Object,
    GASBuiltin_Array,
    GASBuiltin_String,
    GASBuiltin_Number,
    GASBuiltin_Boolean,
    GASBuiltin_MovieClip,
    GASBuiltin_Function,
    GASBuiltin_Sound,
    GASBuiltin_Button,
    GASBuiltin_TextField,
    GASBuiltin_Color,
    GASBuiltin_Transform,
    GASBuiltin_Matrix,
    GASBuiltin_Point,
    GASBuiltin_Rectangle,
    GASBuiltin_ColorTransform,
    GASBuiltin_capabilities,
    GASBuiltin_Stage,
    GASBuiltin_AsBroadcaster,
    GASBuiltin_Date,
    GASBuiltin_Selection,
    GASBuiltin_IME,
    GASBuiltin_XML,
    GASBuiltin_XMLNode,
    GASBuiltin_Math,
    GASBuiltin_Key,
    GASBuiltin_Mouse,
    GASBuiltin_ExternalInterface,
    GASBuiltin_MovieClipLoader,
    GASBuiltin_BitmapData,
    GASBuiltin_LoadVars,
    GASBuiltin_TextFormat,
    GASBuiltin_StyleSheet,
    GASBuiltin_NetConnection,
    GASBuiltin_NetStream,
    GASBuiltin_Video,
    GASBuiltin_BitmapFilter,
    GASBuiltin_DropShadowFilter,
    GASBuiltin_GlowFilter,
    GASBuiltin_BlurFilter,
    GASBuiltin_TextSnapshot,
    GASBuiltin_SharedObject,
    GASBuiltin_LocManager,
    // Placeholder texts.
    GASBuiltin_unknown_,
    GASBuiltin_badtype_,
    GASBuiltin_undefined_,
    // Path parts.
    GASBuiltin_dot_,
    GASBuiltin_dotdot_,
    // Value and type names.
    GASBuiltin_undefined,
    GASBuiltin_null,
    GASBuiltin_true,
    GASBuiltin_false,
    GASBuiltin_string,
    GASBuiltin_number,
    GASBuiltin_boolean,
    GASBuiltin_movieclip,
    GASBuiltin_object,
    GASBuiltin_function,
    // Special variables and flags.
    GASBuiltin_this,
    GASBuiltin_super,
    GASBuiltin__global,
    GASBuiltin__root,
    GASBuiltin__parent,
    GASBuiltin__level0,
    GASBuiltin__level0dot,
    GASBuiltin_arguments,
    GASBuiltin_callee,
    GASBuiltin_caller,
    GASBuiltin_gmvExtensions,
    GASBuiltin_noInvisibleAdvance,
    // Number texts.
    GASBuiltin_NaN,
    GASBuiltin_Infinity,
    GASBuiltin_minusInfinity,
    // Object model members.
    GASBuiltin_prototype,
    GASBuiltin___proto__,
    GASBuiltin_constructor,
    GASBuiltin___constructor__,
    GASBuiltin__listeners,
    GASBuiltin___resolve,
    // Object texts.
    GASBuiltin_typeFunction_,
    GASBuiltin_typeObject_,
    GASBuiltin_objectObject_,
    // Conversion methods.
    GASBuiltin_toString,
    GASBuiltin_valueOf,
    // Focus handlers.
    GASBuiltin_onSetFocus,
    GASBuiltin_onKillFocus,
    // Event handler names.
    GASBuiltin_INVALID,
    GASBuiltin_onPress,
    GASBuiltin_onRelease,
    GASBuiltin_onReleaseOutside,
    GASBuiltin_onRollOver,
    GASBuiltin_onRollOut,
    GASBuiltin_onDragOver,
    GASBuiltin_onDragOut,
    GASBuiltin_keyPress_,
    GASBuiltin_initialize_,
    GASBuiltin_onLoad,
    GASBuiltin_onUnload,
    GASBuiltin_onEnterFrame,
    GASBuiltin_onMouseDown,
    GASBuiltin_onMouseUp,
    GASBuiltin_onMouseMove,
    GASBuiltin_onMouseWheel,
    GASBuiltin_onKeyDown,
    GASBuiltin_onKeyUp,
    GASBuiltin_onData,
    GASBuiltin_onConstruct,
    GASBuiltin_onLoadStart,
    GASBuiltin_onLoadError,
    GASBuiltin_onLoadProgress,
    GASBuiltin_onLoadInit,
    GASBuiltin_onSockClose,
    GASBuiltin_onSockConnect,
    GASBuiltin_onSockData,
    GASBuiltin_onSockXML,
    GASBuiltin_onXMLLoad,
    GASBuiltin_onXMLData,
    // Geometry and button members.
    GASBuiltin_width,
    GASBuiltin_height,
    GASBuiltin_useHandCursor,
    GASBuiltin_x,
    GASBuiltin_y,
    GASBuiltin_xMin,
    GASBuiltin_xMax,
    GASBuiltin_yMin,
    GASBuiltin_yMax,
    GASBuiltin_hitArea,
    GASBuiltin_setCursorType,
    // Mouse buttons and cursors.
    GASBuiltin_LEFT,
    GASBuiltin_RIGHT,
    GASBuiltin_MIDDLE,
    GASBuiltin_ARROW,
    GASBuiltin_HAND,
    GASBuiltin_IBEAM,
    // Digit texts.
    GASBuiltin_0_,
    GASBuiltin_1_,
    GASBuiltin_2_,
    GASBuiltin_3_,
    GASBuiltin_4_,
    GASBuiltin_5_,
    GASBuiltin_6_,
    GASBuiltin_7_,
    // Renderer extension members.
    GASBuiltin_rendererString,
    GASBuiltin_rendererFloat,
    GASBuiltin_rendererMatrix,
    GASBuiltin_length,

    GASBuiltinConst_Count_,
    GASBuiltinConst_BeginClasses_ = GASBuiltin_Object,
    GASBuiltinConst_EndClasses_ = GASBuiltin_LocManager + 1,
};

// The texts of the built-in names, indexed by GASBuiltinType.
extern const char* const GMv_pASBuiltinTable[GASBuiltinConst_Count_];

// The built-in names and, after them, the movie's string manager. The table
// holds one reference to each name's node from construction until
// ReleaseBuiltins, so the manager's leak report sees only strings others hold.
class GASStringBuiltinManager {
public:
    explicit GASStringBuiltinManager(GMemoryHeap* heap);
    ~GASStringBuiltinManager();
    GASStringBuiltinManager(const GASStringBuiltinManager&) = delete;
    GASStringBuiltinManager& operator=(const GASStringBuiltinManager&) = delete;

    void InitBuiltins();
    void ReleaseBuiltins();

    static const char* GetBuiltinCStr(GASBuiltinType type)
    {
        return unsigned(type) < GASBuiltinConst_Count_ ? GMv_pASBuiltinTable[type] : "";
    }
    // A new handle to the name's node.
    GASString GetBuiltin(GASBuiltinType type) const { return GASString(GetBuiltinNode(type)); }
    // The table's own handle, lent without a count: for a use that ends
    // before the table lets go of its names.
    const GASString& GetBuiltinName(GASBuiltinType type) const
    {
        return unsigned(type) < GASBuiltinConst_Count_ ? Builtins[type].Name : EmptyName.Name;
    }
    GASStringNode* GetBuiltinNode(GASBuiltinType type) const { return GetBuiltinName(type).GetNode(); }
    // Interns a static text without copying it; it must outlive the movie.
    GASString CreateConstString(const char* text);

    GASStringManager* GetStringManager() { return &StringManager; }
    const GASStringManager* GetStringManager() const { return &StringManager; }

private:
    // A handle made and ended in place, so that it can be lent by reference;
    // the empty string's while the names are released.
    union NameSlot {
        NameSlot() {}
        ~NameSlot() {}
        GASString Name;
    };
    // The names into the slots: made there first, or replacing what they hold.
    void MakeBuiltins(bool replace);
    NameSlot Builtins[GASBuiltinConst_Count_];
    GASStringManager StringManager;
    // What an unknown type answers.
    NameSlot EmptyName;
};
