#ifndef NMC_FOUNDATION_BASE64_H
#define NMC_FOUNDATION_BASE64_H

// The Base64 coder of RFC 4648 (standard alphabet, "=" padding, no line breaks).
// The object owns its output buffers: the caller reads a result until the next call
// of the same operation or the object's destruction, and never frees it.
class NmcBase64 {
public:
    NmcBase64();
    virtual ~NmcBase64();

    NmcBase64(const NmcBase64&) = delete;
    NmcBase64& operator=(const NmcBase64&) = delete;

    // Stores the terminated Base64 text of the bytes in *encoded and returns its
    // length, 4 * ceil(length / 3); a length of 0 or less gives 0 and an empty text.
    // -1, with nothing stored, for a null output, null bytes with a positive length
    // or an input whose text would not fit an int.
    int Encode(const unsigned char* bytes, int length, char** encoded);
    // Decodes text as an encoder of this kind writes it into a zero-filled array of
    // length / 4 * 3 + 1 bytes stored in *decoded; returns the number of bytes
    // decoded. -1, with *decoded untouched, for a negative length, one that is not a
    // multiple of 4, a null output or null text with a positive length.
    int Decode(const char* text, int length, unsigned char** decoded);

    void ReleaseEncoded();
    void ReleaseDecoded();

private:
    unsigned char* m_decoded;
    char* m_encoded;
};

#endif
