// The glyph atlas: a BGRA8 cube map; a one-channel glyph lives in the texel byte k =
// int(t * 4 + 0.5) of its coordinates (0: blue, 1: green, 2: red, 3: alpha).
uniform samplerCube s_texColor;

float AtlasChannel(vec4 uvwt)
{
    vec4 texel = texture(s_texColor, uvwt.xyz);
    int k = int(uvwt.w * 4.0 + 0.5);
    return k < 1 ? texel.b : k < 2 ? texel.g : k < 3 ? texel.r : texel.a;
}
