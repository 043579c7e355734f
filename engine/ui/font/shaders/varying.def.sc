// Vertex inputs and varyings of the font programs.
vec2 a_position  : POSITION;
vec4 a_texcoord0 : TEXCOORD0;
vec4 a_texcoord1 : TEXCOORD1;
vec4 a_texcoord2 : TEXCOORD2;
vec4 a_color0    : COLOR0;
vec4 a_color1    : COLOR1;

vec4 v_texcoord0 : TEXCOORD0; // coverage glyphs and decorations: cube direction, channel
vec4 v_texcoord1 : TEXCOORD1; // colour images
vec4 v_texcoord2 : TEXCOORD2; // drop shadows
vec4 v_color0    : COLOR0;
vec4 v_color1    : COLOR1;    // outline colour
