// The vertex stage of every font program: 2D positions through the draw's transform, the
// three atlas coordinate sets and the two colours passed on.
void main()
{
    gl_Position = u_modelViewProj * vec4(a_position, 0.0, 1.0);
    v_texcoord0 = a_texcoord0;
    v_texcoord1 = a_texcoord1;
    v_texcoord2 = a_texcoord2;
    v_color0 = a_color0;
    v_color1 = a_color1;
}
