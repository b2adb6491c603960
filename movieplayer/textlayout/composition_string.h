#pragma once

// Stands in for the IME composition string until text editing is built: the
// highlighter only needs where it sits in the document and its length.
class GMvTextCompositionString {
public:
    unsigned GetPosition() const { return Position; }
    unsigned GetLength() const { return Length; }
    void SetPosition(unsigned pos) { Position = pos; }
    void SetLength(unsigned length) { Length = length; }

private:
    unsigned Position = 0;
    unsigned Length = 0;
};
