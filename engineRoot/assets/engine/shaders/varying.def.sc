// The varyings and vertex attributes of the engine's shaders. The shader compiler declares
// every varying in both stages ("out" in the vertex stage, "in" in the fragment stage) and
// the attributes ("a_" names) as inputs of the vertex stage.
vec4 v_color0    : COLOR0    = vec4(1.0, 1.0, 1.0, 1.0);
vec2 v_texcoord0 : TEXCOORD0 = vec2(0.0, 0.0);
vec3 v_normal    : NORMAL    = vec3(0.0, 0.0, 1.0);
vec3 v_tangent   : TANGENT   = vec3(1.0, 0.0, 0.0);
vec3 v_bitangent : BINORMAL  = vec3(0.0, 1.0, 0.0);
vec3 v_worldPos  : TEXCOORD1 = vec3(0.0, 0.0, 0.0);
vec3 v_skyDir    : TEXCOORD2 = vec3(0.0, 0.0, 1.0);
flat uint v_surfaceMask : TEXCOORD3 = 0u;
flat float v_lodFade : TEXCOORD4 = 1.0;

vec3 a_position  : POSITION;
vec3 a_normal    : NORMAL;
vec4 a_tangent   : TANGENT;
vec2 a_texcoord0 : TEXCOORD0;
vec2 a_texcoord1 : TEXCOORD1;
vec4 a_color0    : COLOR0;
vec4 a_color1    : COLOR1;
vec4 a_indices   : BLENDINDICES;
vec4 a_weight    : BLENDWEIGHT;
