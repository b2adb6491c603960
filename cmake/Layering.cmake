# The library layers: each library, the folder that holds it and the
# libraries it may use directly. A library may use everything its
# dependencies may use, so only the direct arrows are listed; lower layers
# come first. The build refuses a link that the table does not allow, and the
# "layering" test refuses an #include of a header from a library that is not
# allowed. A folder nested in another layer's folder belongs to the nested
# layer. To add a library, add its line here (and to the arrows of the
# layers above that use it).
#
#           library             folder              may use
drask_layer(foundation          foundation)
drask_layer(graphics            graphics            foundation)
drask_layer(platform            platform            foundation)
drask_layer(input_model         input_model         foundation)
drask_layer(app_messages        app_messages        foundation input_model)
drask_layer(profile_data        profile_data        foundation)
drask_layer(sound               sound               foundation platform)
drask_layer(animation           animation           foundation graphics)
drask_layer(fx                  fx                  foundation graphics animation)
drask_layer(presentation        presentation        foundation fx app_messages)
drask_layer(level               level               foundation graphics app_messages presentation)
drask_layer(ai_caps             ai_caps             foundation)
drask_layer(sim                 sim                 foundation input_model app_messages profile_data presentation level ai_caps)
drask_layer(stategraph          stategraph          foundation sim)
drask_layer(sim_triggers        sim_triggers        foundation stategraph)
drask_layer(combat              combat              foundation stategraph)
drask_layer(sim_presentation    sim_presentation    foundation combat)
drask_layer(ai                  ai                  foundation combat)
drask_layer(sim_game            sim_game            foundation sim_triggers sim_presentation ai)
drask_layer(movieplayer_kernel  movieplayer/kernel  foundation)
drask_layer(movieplayer_renderer movieplayer/renderer foundation movieplayer_kernel)
drask_layer(movieplayer_vector  movieplayer/vector  foundation movieplayer_kernel movieplayer_renderer)
drask_layer(movieplayer_display movieplayer/display foundation movieplayer_kernel movieplayer_renderer)
drask_layer(movieplayer_wordwrap movieplayer/wordwrap)
drask_layer(movieplayer_loader  movieplayer/loader  foundation movieplayer_kernel movieplayer_renderer
                                                    movieplayer_vector movieplayer_display movieplayer_wordwrap)
drask_layer(movieplayer_gl2     movieplayer/renderer/gl2 foundation graphics movieplayer_kernel movieplayer_renderer)
drask_layer(movieplayer_style   movieplayer/style   foundation movieplayer_kernel movieplayer_renderer
                                                    movieplayer_loader movieplayer_vector movieplayer_display)
drask_layer(movieplayer_shape   movieplayer/shape   foundation movieplayer_kernel movieplayer_renderer
                                                    movieplayer_loader movieplayer_vector movieplayer_display
                                                    movieplayer_style)
drask_layer(movieplayer_fonts   movieplayer/fonts   foundation movieplayer_kernel movieplayer_renderer
                                                    movieplayer_loader movieplayer_vector movieplayer_display
                                                    movieplayer_style movieplayer_shape)
drask_layer(movieplayer_sound   movieplayer/sound   foundation platform movieplayer_kernel)
drask_layer(movieplayer_script  movieplayer/script  foundation movieplayer_kernel movieplayer_renderer
                                                    movieplayer_loader movieplayer_vector movieplayer_display
                                                    movieplayer_style movieplayer_shape movieplayer_sound)
drask_layer(movieplayer_binding movieplayer/binding foundation movieplayer_kernel movieplayer_renderer
                                                    movieplayer_loader movieplayer_vector movieplayer_display
                                                    movieplayer_style movieplayer_shape movieplayer_fonts
                                                    movieplayer_script)
drask_layer(movieplayer_builtins movieplayer/builtins foundation movieplayer_kernel movieplayer_renderer
                                                    movieplayer_loader movieplayer_script)
drask_layer(movieplayer_services movieplayer/services foundation movieplayer_kernel)
drask_layer(movieplayer_textlayout movieplayer/textlayout foundation movieplayer_kernel movieplayer_renderer
                                                    movieplayer_wordwrap movieplayer_fonts movieplayer_binding)
drask_layer(movieplayer_movie   movieplayer/movie   foundation movieplayer_kernel movieplayer_renderer
                                                    movieplayer_loader movieplayer_vector movieplayer_display
                                                    movieplayer_fonts movieplayer_binding movieplayer_sound
                                                    movieplayer_script movieplayer_services movieplayer_textlayout)
drask_layer(movieplayer_globals movieplayer/globals foundation movieplayer_kernel movieplayer_script
                                                    movieplayer_builtins movieplayer_movie)
drask_layer(movieplayer_audio   movieplayer/audio   foundation platform movieplayer_kernel movieplayer_renderer
                                                    movieplayer_loader movieplayer_vector movieplayer_display
                                                    movieplayer_binding movieplayer_sound movieplayer_script
                                                    movieplayer_movie)
drask_layer(movieplayer_tags    movieplayer/tags    foundation movieplayer_kernel movieplayer_renderer
                                                    movieplayer_loader movieplayer_vector movieplayer_display
                                                    movieplayer_style movieplayer_shape movieplayer_fonts
                                                    movieplayer_binding movieplayer_audio movieplayer_script
                                                    movieplayer_textlayout)
drask_layer(movieplayer_textfields movieplayer/textfields foundation movieplayer_kernel movieplayer_renderer
                                                    movieplayer_loader movieplayer_fonts movieplayer_script
                                                    movieplayer_textlayout movieplayer_movie movieplayer_tags
                                                    movieplayer_builtins)
drask_layer(movieplayer_hostclasses movieplayer/hostclasses foundation movieplayer_kernel movieplayer_renderer
                                                    movieplayer_loader movieplayer_display movieplayer_binding
                                                    movieplayer_sound movieplayer_script movieplayer_builtins
                                                    movieplayer_movie movieplayer_textfields)
drask_layer(movieplayer         movieplayer         foundation graphics platform movieplayer_kernel
                                                    movieplayer_renderer movieplayer_loader movieplayer_vector
                                                    movieplayer_gl2 movieplayer_display movieplayer_style movieplayer_shape
                                                    movieplayer_fonts movieplayer_binding movieplayer_tags movieplayer_sound
                                                    movieplayer_audio movieplayer_script movieplayer_services
                                                    movieplayer_textlayout movieplayer_movie movieplayer_globals
                                                    movieplayer_hostclasses movieplayer_textfields)
drask_layer(net                 net                 foundation platform sim)
drask_layer(ui_text             ui_text             foundation)
drask_layer(render              render              foundation graphics platform sound app_messages sim sim_triggers
                                                    net ui_text)
drask_layer(ui                  ui                  foundation movieplayer render)
drask_layer(app                 app                 foundation sim_game ui net)
