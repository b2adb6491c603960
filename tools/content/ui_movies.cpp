#include "tools/content/ui_movies.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_edit_text_writer.h"
#include "tools/movie/movie_font_writer.h"
#include "tools/movie/movie_shape_writer.h"
#include "tools/movie/movie_writer.h"

namespace uimovies {
namespace {

using moviewriter::ActionWriter;
using moviewriter::PushItem;
using Emit = std::function<void()>;
class Script;

constexpr int32_t kTwips = 20;
constexpr int32_t kStageW = 1280, kStageH = 720;
constexpr uint16_t kFontId = 1;

// A thin layer over the assembler for the few statement shapes the movies
// use; values are pushed by small emitters so expressions nest.
class Script {
public:
    ActionWriter a;

    void Str(const std::string& s) { a.PushString(s); }
    void Num(int32_t v) { a.Push({PushItem::Int(v)}); }
    void Bool(bool b) { a.Push({PushItem::Bool(b)}); }
    void Get(const std::string& path)
    {
        Str(path);
        a.Op(GASAction::GetVariable);
    }
    void Set(const std::string& path, const Emit& value)
    {
        Str(path);
        value();
        a.Op(GASAction::SetVariable);
    }
    void Local(const std::string& name, const Emit& value)
    {
        Str(name);
        value();
        a.Op(GASAction::DefineLocal);
    }
    // object[name] = value
    void SetMember(const Emit& object, const Emit& name, const Emit& value)
    {
        object();
        name();
        value();
        a.Op(GASAction::SetMember);
    }
    void Member(const Emit& object, const Emit& name)
    {
        object();
        name();
        a.Op(GASAction::GetMember);
    }
    void Binary(const Emit& l, const Emit& r, GASAction op)
    {
        l();
        r();
        a.Op(op);
    }
    void PushArgs(const std::vector<Emit>& args)
    {
        for (size_t i = args.size(); i-- > 0;) args[i]();
        Num(int32_t(args.size()));
    }
    // fn(args...), the result dropped unless kept.
    void Call(const std::string& fn, const std::vector<Emit>& args, bool keep = false)
    {
        PushArgs(args);
        Str(fn);
        a.Op(GASAction::CallFunction);
        if (!keep) a.Op(GASAction::Pop);
    }
    void CallMethod(const Emit& object, const std::string& method, const std::vector<Emit>& args, bool keep = false)
    {
        PushArgs(args);
        object();
        Str(method);
        a.Op(GASAction::CallMethod);
        if (!keep) a.Op(GASAction::Pop);
    }
    void External(const std::string& name, const Emit& arg)
    {
        CallMethod([this] { Get("flash.external.ExternalInterface"); }, "call", {[this, name] { Str(name); }, arg});
    }
    void Trace(const Emit& value)
    {
        value();
        a.Op(GASAction::Trace);
    }
    void If(const Emit& cond, const Emit& then)
    {
        const auto skip = a.NewLabel();
        cond();
        a.Op(GASAction::Not);
        a.If(skip);
        then();
        a.Bind(skip);
    }
    void IfElse(const Emit& cond, const Emit& then, const Emit& otherwise)
    {
        const auto yes = a.NewLabel(), end = a.NewLabel();
        cond();
        a.If(yes);
        otherwise();
        a.Jump(end);
        a.Bind(yes);
        then();
        a.Bind(end);
    }
    void Function(const std::string& name, const std::vector<std::string>& params, const Emit& body)
    {
        const auto end = a.NewLabel();
        a.DefineFunction(name, params, end);
        body();
        a.Bind(end);
    }
    // return; (undefined)
    void ReturnNothing()
    {
        a.Push({PushItem::Undefined()});
        a.Op(GASAction::Return);
    }
    void ReturnValue(const Emit& value)
    {
        value();
        a.Op(GASAction::Return);
    }
    // Emitters for nesting.
    Emit G(const std::string& path)
    {
        return [this, path] { Get(path); };
    }
    Emit S(const std::string& text)
    {
        return [this, text] { Str(text); };
    }
    Emit N(int32_t v)
    {
        return [this, v] { Num(v); };
    }
    Emit B(bool v)
    {
        return [this, v] { Bool(v); };
    }
    Emit Op2(const Emit& l, const Emit& r, GASAction op)
    {
        return [this, l, r, op] { Binary(l, r, op); };
    }
    Emit Not(const Emit& v)
    {
        return [this, v] {
            v();
            a.Op(GASAction::Not);
        };
    }
    Emit Eq(const Emit& l, const Emit& r) { return Op2(l, r, GASAction::Equals2); }
    Emit M(const Emit& object, const Emit& name)
    {
        return [this, object, name] { Member(object, name); };
    }
    void GotoLabel(const std::string& label)
    {
        std::vector<uint8_t> operand(label.begin(), label.end());
        operand.push_back(0);
        a.Record(GASAction::GoToLabel, operand);
    }
    std::vector<uint8_t> Finish()
    {
        a.Op(GASAction::End);
        std::vector<uint8_t> code = a.Finish();
        if (code.empty()) {
            std::fprintf(stderr, "ui_movies: script assembly failed: %s\n", a.Error().c_str());
            std::abort();
        }
        return code;
    }
};

moviewriter::Matrix At(int32_t xPixels, int32_t yPixels)
{
    moviewriter::Matrix m;
    m.translateX = xPixels * kTwips;
    m.translateY = yPixels * kTwips;
    return m;
}

// A solid rectangle from (0, 0) to (w, h) pixels.
std::vector<uint8_t> RectShape(uint16_t id, int32_t w, int32_t h, moviewriter::Rgba colour, int32_t originX = 0,
                               int32_t originY = 0)
{
    const int32_t x0 = originX * kTwips, y0 = originY * kTwips;
    const int32_t tw = w * kTwips, th = h * kTwips;
    // Colours of the older shape tag have no alpha: a see-through fill needs the newer one.
    const int shapeVersion = colour.a < 255 ? 3 : 2;
    moviewriter::ShapeRecords rec(1, 0, shapeVersion);
    moviewriter::ShapeRecords::Change c;
    c.move = std::make_pair(x0, y0);
    c.fill1 = 1;
    rec.StyleChange(c);
    rec.Line(tw, 0);
    rec.Line(0, th);
    rec.Line(-tw, 0);
    rec.Line(0, -th);
    moviewriter::ShapeBody body;
    body.id = id;
    body.bounds[0] = x0;
    body.bounds[1] = x0 + tw;
    body.bounds[2] = y0;
    body.bounds[3] = y0 + th;
    moviewriter::FillStyle fill;
    fill.color = colour;
    body.fills = {fill};
    moviewriter::Writer out;
    out.Tag(shapeVersion == 3 ? 32 : 2, moviewriter::DefineShapeBody(shapeVersion, body, rec.End()));
    return out.Take();
}

// The device font every field names: no glyphs, so the font manager asks
// the font map and the provider for "UIFont".
std::vector<uint8_t> UIFont()
{
    moviewriter::Font2 f;
    f.id = kFontId;
    f.name = "UIFont";
    moviewriter::Writer w;
    w.Tag(48, moviewriter::DefineFont2Body(f));
    return w.Take();
}

// A read-only, unselectable plain-text field of w x h pixels; align 0 left,
// 2 centre.
std::vector<uint8_t> Field(uint16_t id, int32_t w, int32_t h, int32_t sizePixels, const std::string& text,
                           uint8_t align, moviewriter::Rgba colour = {255, 255, 255, 255})
{
    moviewriter::EditText e;
    e.id = id;
    e.xMax = w * kTwips;
    e.yMax = h * kTwips;
    e.readOnly = true;
    e.noSelect = true;
    e.hasFont = true;
    e.fontId = kFontId;
    e.fontHeight = uint16_t(sizePixels * kTwips);
    e.hasColor = true;
    e.color[0] = colour.r;
    e.color[1] = colour.g;
    e.color[2] = colour.b;
    e.color[3] = colour.a;
    e.hasLayout = true;
    e.align = align;
    e.hasText = true;
    e.text = text;
    moviewriter::Writer wr;
    moviewriter::DefineEditText(wr, e);
    return wr.Take();
}

void Place(moviewriter::Writer& w, uint16_t id, uint16_t depth, const moviewriter::Matrix& m,
           const std::string& name = "")
{
    moviewriter::Place p;
    p.depth = depth;
    p.hasId = true;
    p.id = id;
    p.hasMatrix = true;
    p.matrix = m;
    if (!name.empty()) {
        p.hasName = true;
        p.name = name;
    }
    w.PlaceObject2(p);
}

void Append(moviewriter::Writer& w, const std::vector<uint8_t>& bytes) { w.Raw(bytes); }


// The common frame scripts. setup runs once and must define refresh(),
// which puts the host's values back each time "show" is reached, and
// onKey(code) when the movie hears keys.
struct MovieScripts {
    std::string movie;
    std::function<void(Script&)> setup;
    bool hearsKeys = false;
};

std::vector<uint8_t> ShowFrameScript(const MovieScripts& m)
{
    Script s;
    s.a.Op(GASAction::Stop);
    s.If(s.Not(s.Eq(s.G("_root.ready"), s.B(true))), [&] {
        s.Set("_root.ready", s.B(true));
        s.Function("show", {}, [&] { s.GotoLabel("show"); });
        s.Function("hide", {}, [&] { s.GotoLabel("hide"); });
        m.setup(s);
        if (m.hearsKeys) {
            // keys = new Object();
            // keys.onKeyDown = function () { if (_root.active) _root.onKey(Key.getCode()); };
            // Key.addListener(keys);
            s.Set("_root.keys", [&] {
                s.Num(0);
                s.Str("Object");
                s.a.Op(GASAction::NewObject);
            });
            s.SetMember(s.G("_root.keys"), s.S("onKeyDown"), [&] {
                s.Function("", {}, [&] {
                    s.If(s.G("_root.active"), [&] {
                        s.CallMethod(s.G("_root"), "onKey",
                                     {[&] { s.CallMethod(s.G("Key"), "getCode", {}, true); }});
                    });
                });
            });
            s.CallMethod(s.G("Key"), "addListener", {s.G("_root.keys")});
        }
    });
    s.Set("_root.active", s.B(true));
    s.CallMethod(s.G("_root"), "refresh", {});
    s.Trace(s.S(m.movie + ": show"));
    return s.Finish();
}

std::vector<uint8_t> HideFrameScript(const std::string& movie)
{
    Script s;
    s.a.Op(GASAction::Stop);
    s.Set("_root.active", s.B(false));
    s.Trace(s.S(movie + ": hide"));
    return s.Finish();
}

// The movie: definitions and placements of frame 1 ("show"), then frame 2
// ("hide") removing depths 1 to topDepth.
std::vector<uint8_t> Movie(const std::vector<uint8_t>& content, uint16_t topDepth, const MovieScripts& scripts)
{
    moviewriter::Writer w;
    w.SetBackgroundColor(0, 0, 0);
    Append(w, content);
    w.FrameLabel("show");
    w.DoAction(ShowFrameScript(scripts));
    w.ShowFrame();
    w.FrameLabel("hide");
    for (uint16_t d = 1; d <= topDepth; ++d) w.RemoveObject2(d);
    w.DoAction(HideFrameScript(scripts.movie));
    w.ShowFrame();
    w.End();
    moviewriter::MovieHeader h;
    h.xMax = kStageW * kTwips;
    h.yMax = kStageH * kTwips;
    h.frameRate = 0x1E00;  // 30
    h.frameCount = 2;
    return moviewriter::SimpleMovie(moviewriter::Signature::GMV, h, w.Take());
}

// A sprite of one frame over already defined characters: (id, depth, x, y, name).
struct Child {
    uint16_t id;
    uint16_t depth;
    int32_t x, y;
    std::string name;
};
std::vector<uint8_t> Sprite(uint16_t id, const std::vector<Child>& children)
{
    moviewriter::Writer inner;
    for (const Child& c : children) Place(inner, c.id, c.depth, At(c.x, c.y), c.name);
    inner.ShowFrame();
    inner.End();
    moviewriter::Writer w;
    w.DefineSprite(id, 1, inner.Take());
    return w.Take();
}

void EmptyRefresh(Script& s)
{
    s.Function("refresh", {}, [] {});
}

void ScreenEvent(Script& s, const Emit& name) { s.External("screenevent", name); }
void PlaySelect(Script& s) { s.External("playsound", s.S("ui_select")); }

std::vector<uint8_t> TitleMovie()
{
    moviewriter::Writer w;
    Append(w, UIFont());
    Append(w, RectShape(2, kStageW, kStageH, {24, 28, 48, 255}));
    Append(w, Field(3, 1000, 120, 72, "IDS_TITLE", 2));
    Append(w, Field(4, 1000, 60, 32, "IDS_TITLE_PROMPT", 2, {200, 204, 224, 255}));
    Place(w, 2, 1, At(0, 0));
    Place(w, 3, 2, At(140, 240), "title_txt");
    Place(w, 4, 3, At(140, 440), "prompt_txt");
    MovieScripts m;
    m.movie = "title";
    m.hearsKeys = true;
    m.setup = [](Script& s) {
        EmptyRefresh(s);
        s.Function("onKey", {"code"}, [&] {
            s.If(s.Eq(s.G("code"), s.N(13)), [&] { ScreenEvent(s, s.S("title_start")); });
        });
    };
    return Movie(w.Take(), 3, m);
}

// A list of choices under a highlight: the menu, and the pause dialog over
// the game. Up and Down move the selection, wrapping; Enter sends the
// selected item's event, and Escape the cancel event when there is one.
struct ListLayout {
    std::string movie;
    std::vector<std::string> items;   // field keys, top to bottom
    std::vector<std::string> events;  // one per item
    std::string cancelEvent;          // "" : Escape does nothing
    int32_t top = 300, step = 80;
    int32_t itemLeft = 440, itemWidth = 400, itemPixels = 40;
    bool overlay = false;  // a dimmed game behind a panel, and a title above the items
};

std::vector<uint8_t> ListMovie(const ListLayout& list)
{
    const int32_t count = int32_t(list.items.size());
    moviewriter::Writer w;
    Append(w, UIFont());
    if (list.overlay)
        Append(w, RectShape(2, kStageW, kStageH, {0, 0, 0, 150}));
    else
        Append(w, RectShape(2, kStageW, kStageH, {24, 28, 48, 255}));
    Append(w, RectShape(3, 440, 64, {200, 120, 40, 255}));
    Append(w, Sprite(4, {{3, 1, 0, 0, ""}}));
    for (int32_t i = 0; i < count; ++i)
        Append(w, Field(uint16_t(5 + i), list.itemWidth, 60, list.itemPixels, list.items[size_t(i)], 2));
    uint16_t depth = 1;
    Place(w, 2, depth++, At(0, 0));
    if (list.overlay) {
        const uint16_t panel = uint16_t(5 + count), title = uint16_t(6 + count);
        const int32_t panelTop = list.top - 110, panelHeight = 110 + count * list.step + 30;
        Append(w, RectShape(panel, 520, panelHeight, {40, 44, 64, 255}));
        Append(w, Field(title, 480, 60, 44, "IDS_PAUSE_TITLE", 2));
        Place(w, panel, depth++, At(380, panelTop));
        Place(w, title, depth++, At(400, panelTop + 20), "title_txt");
    }
    Place(w, 4, depth++, At(420, list.top - 2), "highlight");
    for (int32_t i = 0; i < count; ++i)
        Place(w, uint16_t(5 + i), depth++, At(list.itemLeft, list.top + i * list.step + (40 - list.itemPixels) / 2),
              "item" + std::to_string(i));
    MovieScripts m;
    m.movie = list.movie;
    m.hearsKeys = true;
    m.setup = [list, count](Script& s) {
        s.Set("_root.itemCount", s.N(count));
        s.Set("_root.selected", s.N(0));
        s.Set("_root.events", [&] {
            for (size_t i = list.events.size(); i-- > 0;) s.Str(list.events[i]);
            s.Num(count);
            s.a.Op(GASAction::InitArray);
        });
        s.Function("refresh", {}, [&] {
            s.If(s.Not(s.G("_root.active")), [&] { s.ReturnNothing(); });
            s.Set("_root.highlight._y",
                  s.Op2(s.N(list.top - 2), s.Op2(s.G("_root.selected"), s.N(list.step), GASAction::Multiply),
                        GASAction::Add2));
        });
        // select(n): n a whole number below itemCount, else nothing.
        s.Function("select", {"n"}, [&] {
            s.If(s.Not(s.Op2(s.Op2(s.Eq([&] { s.Get("n"); s.a.Op(GASAction::ToInteger); }, s.G("n")),
                                   s.Not(s.Op2(s.G("n"), s.N(0), GASAction::Less2)), GASAction::And),
                             s.Op2(s.G("n"), s.G("_root.itemCount"), GASAction::Less2), GASAction::And)),
                 [&] { s.ReturnNothing(); });
            s.Set("_root.selected", [&] {
                s.Get("n");
                s.a.Op(GASAction::ToNumber);
            });
            s.CallMethod(s.G("_root"), "refresh", {});
            s.Trace(s.Op2(s.S(list.movie + ": select "), s.G("_root.selected"), GASAction::Add2));
        });
        s.Function("onKey", {"code"}, [&] {
            // Up: (selected + itemCount - 1) % itemCount; Down: (selected + 1) % itemCount.
            s.If(s.Eq(s.G("code"), s.N(38)), [&] {
                s.CallMethod(s.G("_root"), "select",
                             {s.Op2(s.Op2(s.Op2(s.G("_root.selected"), s.G("_root.itemCount"), GASAction::Add2), s.N(1),
                                          GASAction::Subtract),
                                    s.G("_root.itemCount"), GASAction::Modulo)});
                PlaySelect(s);
            });
            s.If(s.Eq(s.G("code"), s.N(40)), [&] {
                s.CallMethod(s.G("_root"), "select",
                             {s.Op2(s.Op2(s.G("_root.selected"), s.N(1), GASAction::Add2), s.G("_root.itemCount"), GASAction::Modulo)});
                PlaySelect(s);
            });
            s.If(s.Eq(s.G("code"), s.N(13)),
                 [&] { ScreenEvent(s, s.M(s.G("_root.events"), s.G("_root.selected"))); });
            if (!list.cancelEvent.empty())
                s.If(s.Eq(s.G("code"), s.N(27)), [&] { ScreenEvent(s, s.S(list.cancelEvent)); });
        });
    };
    return Movie(w.Take(), uint16_t(depth - 1), m);
}

std::vector<uint8_t> MenuMovie()
{
    ListLayout list;
    list.movie = "menu";
    list.items = {"IDS_MENU_START", "IDS_MENU_QUIT"};
    list.events = {"menu_start", "menu_quit"};
    return ListMovie(list);
}

std::vector<uint8_t> PauseMovie()
{
    ListLayout list;
    list.movie = "pause";
    list.items = {"IDS_PAUSE_RESUME", "IDS_PAUSE_RESTART", "IDS_PAUSE_QUIT"};
    list.events = {"pause_resume", "pause_restart", "pause_quit"};
    list.cancelEvent = "pause_resume";
    list.top = 290;
    // The longest choice fits the highlight's width.
    list.itemLeft = 420;
    list.itemWidth = 440;
    list.itemPixels = 30;
    list.overlay = true;
    return ListMovie(list);
}

std::vector<uint8_t> LoadingMovie()
{
    moviewriter::Writer w;
    Append(w, UIFont());
    Append(w, RectShape(2, kStageW, kStageH, {0, 0, 0, 255}));
    Append(w, Field(3, 320, 60, 40, "IDS_LOADING", 0));
    // The spinner: a square turning an eighth each frame around its centre.
    Append(w, RectShape(4, 40, 40, {230, 230, 230, 255}, -20, -20));
    {
        static const int32_t turns[8][2] = {{65536, 0},      {46341, 46341},   {0, 65536},  {-46341, 46341},
                                            {-65536, 0},     {-46341, -46341}, {0, -65536}, {46341, -46341}};
        moviewriter::Writer inner;
        for (int f = 0; f < 8; ++f) {
            moviewriter::Place p;
            p.depth = 1;
            p.hasId = f == 0;
            p.id = 4;
            p.move = f != 0;
            p.hasMatrix = true;
            p.matrix.hasScale = true;
            p.matrix.scaleX = p.matrix.scaleY = turns[f][0];
            p.matrix.hasRotate = true;
            p.matrix.rotateSkew0 = turns[f][1];
            p.matrix.rotateSkew1 = -turns[f][1];
            inner.PlaceObject2(p);
            inner.ShowFrame();
        }
        inner.End();
        w.DefineSprite(5, 8, inner.Take());
    }
    Place(w, 2, 1, At(0, 0));
    Place(w, 3, 2, At(920, 620), "loading_txt");
    Place(w, 5, 3, At(880, 650), "spinner");
    MovieScripts m;
    m.movie = "loading";
    m.setup = EmptyRefresh;
    return Movie(w.Take(), 3, m);
}

std::vector<uint8_t> DialogMovie()
{
    moviewriter::Writer w;
    Append(w, UIFont());
    Append(w, RectShape(2, 800, 360, {40, 44, 64, 255}));   // panel
    Append(w, RectShape(3, 200, 56, {70, 76, 100, 255}));   // button face
    Append(w, RectShape(4, 212, 68, {200, 120, 40, 255}));  // focus frame
    Append(w, Sprite(5, {{4, 1, 0, 0, ""}}));
    Append(w, Field(6, 760, 50, 36, "", 2));
    Append(w, Field(7, 760, 150, 24, "", 2));
    const char* labels[3] = {"IDS_DIALOG_OK", "IDS_DIALOG_YES", "IDS_DIALOG_NO"};
    for (uint16_t i = 0; i < 3; ++i) {
        Append(w, Field(uint16_t(8 + i), 200, 56, 28, labels[i], 2));
        Append(w, Sprite(uint16_t(11 + i), {{3, 1, 0, 0, ""}, {uint16_t(8 + i), 2, 0, 10, "label_txt"}}));
    }
    Place(w, 2, 1, At(240, 180));
    Place(w, 6, 2, At(260, 200), "title_txt");
    Place(w, 7, 3, At(260, 260), "text_txt");
    Place(w, 5, 4, At(534, 434), "focus");
    Place(w, 11, 5, At(540, 440), "ok_btn");
    Place(w, 12, 6, At(400, 440), "yes_btn");
    Place(w, 13, 7, At(680, 440), "no_btn");
    MovieScripts m;
    m.movie = "dialog";
    m.hearsKeys = true;
    m.setup = [](Script& s) {
        s.Set("_root.mode", s.N(0));
        s.Set("_root.focus_btn", s.S("ok"));
        s.Set("_root.dlgTitle", s.S(""));
        s.Set("_root.dlgText", s.S(""));
        s.Function("refresh", {}, [&] {
            s.If(s.Not(s.G("_root.active")), [&] { s.ReturnNothing(); });
            s.SetMember(s.G("_root.title_txt"), s.S("text"), s.G("_root.dlgTitle"));
            s.SetMember(s.G("_root.text_txt"), s.S("text"), s.G("_root.dlgText"));
            s.Set("_root.ok_btn._visible", s.Eq(s.G("_root.mode"), s.N(0)));
            s.Set("_root.yes_btn._visible", s.Eq(s.G("_root.mode"), s.N(1)));
            s.Set("_root.no_btn._visible", s.Eq(s.G("_root.mode"), s.N(1)));
            s.Set("_root.focus._visible", s.Not(s.Eq(s.G("_root.mode"), s.N(5))));
            s.If(s.Not(s.Eq(s.G("_root.mode"), s.N(5))), [&] {
                // focus._x = _root[focus_btn + "_btn"]._x - 6
                s.Set("_root.focus._x",
                      s.Op2(s.M(s.M(s.G("_root"), s.Op2(s.G("_root.focus_btn"), s.S("_btn"), GASAction::Add2)), s.S("_x")),
                            s.N(6), GASAction::Subtract));
            });
        });
        s.Function("setText", {"t", "x"}, [&] {
            s.Set("_root.dlgTitle", s.G("t"));
            s.Set("_root.dlgText", s.G("x"));
            s.CallMethod(s.G("_root"), "refresh", {});
        });
        s.Function("setMode", {"m"}, [&] {
            const struct {
                int32_t mode;
                const char* focus;
            } modes[] = {{0, "ok"}, {1, "yes"}, {5, ""}};
            for (const auto& md : modes) {
                s.If(s.Eq(s.G("m"), s.N(md.mode)), [&] {
                    s.Set("_root.mode", s.N(md.mode));
                    s.Set("_root.focus_btn", s.S(md.focus));
                    s.CallMethod(s.G("_root"), "refresh", {});
                    s.ReturnNothing();
                });
            }
            s.Trace(s.Op2(s.S("dialog: bad mode "), s.G("m"), GASAction::Add2));
        });
        s.Function("onKey", {"code"}, [&] {
            s.If(s.Eq(s.G("_root.mode"), s.N(5)), [&] { s.ReturnNothing(); });
            s.If(s.Eq(s.G("code"), s.N(13)), [&] {
                ScreenEvent(s, s.Op2(s.S("dialog_"), s.G("_root.focus_btn"), GASAction::Add2));
                s.ReturnNothing();
            });
            s.If(s.Eq(s.G("_root.mode"), s.N(1)), [&] {
                s.If(s.Op2(s.Eq(s.G("code"), s.N(37)), s.Eq(s.G("code"), s.N(39)), GASAction::Or), [&] {
                    s.IfElse(s.Eq(s.G("_root.focus_btn"), s.S("yes")), [&] { s.Set("_root.focus_btn", s.S("no")); },
                             [&] { s.Set("_root.focus_btn", s.S("yes")); });
                    s.CallMethod(s.G("_root"), "refresh", {});
                    PlaySelect(s);
                });
                s.If(s.Eq(s.G("code"), s.N(27)), [&] { ScreenEvent(s, s.S("dialog_no")); });
            });
        });
    };
    return Movie(w.Take(), 7, m);
}

constexpr int kHudSlots = 4;

std::vector<uint8_t> HudMovie()
{
    moviewriter::Writer w;
    Append(w, UIFont());
    Append(w, RectShape(2, 300, 70, {0, 0, 0, 160}));        // panel back
    Append(w, RectShape(3, 284, 20, {70, 70, 70, 255}));     // bar back
    Append(w, RectShape(4, 284, 20, {210, 40, 40, 255}));    // bar
    Append(w, Sprite(5, {{4, 1, 0, 0, ""}}));
    Append(w, Field(6, 180, 30, 20, "IDS_HUD_HEALTH", 0));
    Append(w, Field(7, 92, 30, 20, "0", 1));
    Append(w, Sprite(8, {{2, 1, 0, 0, ""},
                         {6, 2, 8, 4, "label_txt"},
                         {7, 3, 200, 4, "health_txt"},
                         {3, 4, 8, 40, ""},
                         {5, 5, 8, 40, "bar"}}));
    for (int i = 0; i < kHudSlots; ++i)
        Place(w, 8, uint16_t(1 + i), At(20 + i * 315, 20), "p" + std::to_string(i));
    // The level's title card, which an intro cinematic shows and moves (a
    // widget named "intro_card"); hidden otherwise. Its panel has a colour of
    // its own: over the black around a framed view a see-through black one
    // would vanish and leave the text floating.
    Append(w, RectShape(9, kStageW, 150, {44, 56, 84, 230}));
    Append(w, Field(10, 1000, 80, 64, "IDS_TITLE", 2));
    Append(w, Field(11, 1000, 40, 28, "IDS_INTRO_SUBTITLE", 2, {230, 200, 120, 255}));
    Append(w, Sprite(12, {{9, 1, 0, 0, ""}, {10, 2, 140, 8, "title_txt"}, {11, 3, 140, 96, "subtitle_txt"}}));
    Place(w, 12, uint16_t(kHudSlots + 1), At(0, 285), "intro_card");
    // The card a won level shows before the game moves on.
    Append(w, Field(13, 1000, 80, 64, "IDS_LEVEL_COMPLETE", 2, {120, 230, 140, 255}));
    Append(w, Sprite(14, {{9, 1, 0, 0, ""}, {13, 2, 140, 35, "title_txt"}}));
    Place(w, 14, uint16_t(kHudSlots + 2), At(0, 285), "complete_card");
    // The notes (a checkpoint reached, a defeat) and the tutorial prompt sit
    // on one dark panel, which keeps their text readable over any sky.
    Append(w, RectShape(16, 840, 60, {0, 0, 0, 170}));
    // A short notice as a checkpoint is reached.
    Append(w, Field(15, 600, 40, 28, "IDS_CHECKPOINT_REACHED", 2, {230, 200, 120, 255}));
    Append(w, RectShape(19, 620, 50, {0, 0, 0, 170}));
    Append(w, Sprite(20, {{19, 1, 0, 0, ""}, {15, 2, 10, 8, "text_txt"}}));
    Place(w, 20, uint16_t(kHudSlots + 3), At(330, 182), "checkpoint_txt");
    // The tutorial prompt under the panels; its text comes from the host.
    Append(w, Field(17, 820, 44, 26, "", 2));
    Append(w, Sprite(18, {{16, 1, 0, 0, ""}, {17, 2, 10, 12, "text_txt"}}));
    Place(w, 18, uint16_t(kHudSlots + 4), At(220, 110), "tutorial");
    // The note of a defeat, over the fade to the checkpoint's restart.
    Append(w, Field(21, 820, 44, 26, "IDS_DEFEATED", 2, {240, 130, 110, 255}));
    Append(w, Sprite(22, {{16, 1, 0, 0, ""}, {21, 2, 10, 12, "text_txt"}}));
    Place(w, 22, uint16_t(kHudSlots + 5), At(220, 330), "defeat_txt");
    MovieScripts m;
    m.movie = "hud";
    m.setup = [](Script& s) {
        s.SetMember(s.G("_root.intro_card"), s.S("_visible"), s.B(false));
        s.Set("_root.completeOn", s.B(false));
        s.Set("_root.checkpointOn", s.B(false));
        s.Set("_root.defeatOn", s.B(false));
        s.Set("_root.tutText", s.S(""));
        s.Function("applyOverlays", {}, [&] {
            s.If(s.Not(s.G("_root.active")), [&] { s.ReturnNothing(); });
            s.Set("_root.complete_card._visible", s.G("_root.completeOn"));
            s.Set("_root.checkpoint_txt._visible", s.G("_root.checkpointOn"));
            s.Set("_root.defeat_txt._visible", s.G("_root.defeatOn"));
            s.Set("_root.tutorial._visible", s.Not(s.Eq(s.G("_root.tutText"), s.S(""))));
            s.SetMember(s.G("_root.tutorial.text_txt"), s.S("text"), s.G("_root.tutText"));
        });
        s.Function("showLevelComplete", {"v"}, [&] {
            s.Set("_root.completeOn", s.Not(s.Not(s.G("v"))));
            s.CallMethod(s.G("_root"), "applyOverlays", {});
        });
        s.Function("showCheckpoint", {"v"}, [&] {
            s.Set("_root.checkpointOn", s.Not(s.Not(s.G("v"))));
            s.CallMethod(s.G("_root"), "applyOverlays", {});
        });
        s.Function("showDefeat", {"v"}, [&] {
            s.Set("_root.defeatOn", s.Not(s.Not(s.G("v"))));
            s.CallMethod(s.G("_root"), "applyOverlays", {});
        });
        // setTutorial(text): the prompt's text; "" hides it.
        s.Function("setTutorial", {"t"}, [&] {
            s.Set("_root.tutText", [&] {
                s.Get("t");
                s.a.Op(GASAction::ToString);
            });
            s.CallMethod(s.G("_root"), "applyOverlays", {});
        });
        const auto zeros = [&](const Emit& item) {
            return [&s, item] {
                for (int i = 0; i < kHudSlots; ++i) item();
                s.Num(kHudSlots);
                s.a.Op(GASAction::InitArray);
            };
        };
        s.Set("_root.hp", zeros(s.N(0)));
        s.Set("_root.vis", zeros(s.B(false)));
        // slotOk(slot): a whole number 0..3.
        s.Function("slotOk", {"slot"}, [&] {
            s.ReturnValue(s.Op2(s.Op2(s.Eq([&] { s.Get("slot"); s.a.Op(GASAction::ToInteger); }, s.G("slot")),
                                      s.Not(s.Op2(s.G("slot"), s.N(0), GASAction::Less2)), GASAction::And),
                                s.Op2(s.G("slot"), s.N(kHudSlots), GASAction::Less2), GASAction::And));
        });
        s.Function("applySlot", {"slot"}, [&] {
            s.If(s.Not(s.G("_root.active")), [&] { s.ReturnNothing(); });
            s.Local("p", s.M(s.G("_root"), s.Op2(s.S("p"), s.G("slot"), GASAction::Add2)));
            s.SetMember(s.G("p"), s.S("_visible"), s.M(s.G("_root.vis"), s.G("slot")));
            s.SetMember(s.M(s.G("p"), s.S("bar")), s.S("_xscale"),
                        s.Op2(s.M(s.G("_root.hp"), s.G("slot")), s.N(100), GASAction::Multiply));
            s.SetMember(s.M(s.G("p"), s.S("health_txt")), s.S("text"), [&] {
                s.CallMethod(s.G("Math"), "round", {s.Op2(s.M(s.G("_root.hp"), s.G("slot")), s.N(100), GASAction::Multiply)},
                             true);
            });
        });
        s.Function("refresh", {}, [&] {
            for (int i = 0; i < kHudSlots; ++i) s.CallMethod(s.G("_root"), "applySlot", {s.N(i)});
            s.CallMethod(s.G("_root"), "applyOverlays", {});
        });
        const auto guard = [&] {
            s.If(s.Not([&] { s.CallMethod(s.G("_root"), "slotOk", {s.G("slot")}, true); }),
                 [&] { s.ReturnNothing(); });
        };
        s.Function("setPlayerVisible", {"slot", "v"}, [&] {
            guard();
            s.SetMember(s.G("_root.vis"), s.G("slot"), s.Not(s.Not(s.G("v"))));
            s.CallMethod(s.G("_root"), "applySlot", {s.G("slot")});
        });
        // health: a number, NaN and below 0 as 0, above 1 as 1.
        s.Function("setHealth", {"slot", "health"}, [&] {
            guard();
            s.Local("h", [&] {
                s.Get("health");
                s.a.Op(GASAction::ToNumber);
            });
            s.If(s.Not(s.Op2(s.G("h"), s.N(0), GASAction::Greater)), [&] { s.Set("h", s.N(0)); });
            s.If(s.Op2(s.G("h"), s.N(1), GASAction::Greater), [&] { s.Set("h", s.N(1)); });
            s.SetMember(s.G("_root.hp"), s.G("slot"), s.G("h"));
            s.CallMethod(s.G("_root"), "applySlot", {s.G("slot")});
        });
        s.Function("showKillStats", {"player"},
                   [&] { s.Trace(s.Op2(s.S("hud: kill stats "), s.G("player"), GASAction::Add2)); });
        s.Function("resetBossSlots", {}, [&] { s.Trace(s.S("hud: boss slots reset")); });
    };
    return Movie(w.Take(), kHudSlots + 5, m);
}

}  // namespace

std::vector<MovieFile> BuildUiMovies()
{
    return {
        {"title.gmv", TitleMovie()},   {"menu.gmv", MenuMovie()}, {"loading.gmv", LoadingMovie()},
        {"dialog.gmv", DialogMovie()}, {"hud.gmv", HudMovie()},   {"pause.gmv", PauseMovie()},
    };
}

}  // namespace uimovies
